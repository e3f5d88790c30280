/*
 * Checks shortName through two tables, one of names with the form it returns and one of names it
 * must refuse with code 64.
 */
#include <gtest/gtest.h>

#include "image_fixture.h"
#include "platform/dos/image/short_names.h"

namespace kalventor::testing {
namespace {

using dos::image::shortName;

TEST(ShortNames, AreUpperCase8Dot3WithFatsCharacters) {
    // A final dot with no extension is dropped, so "NAME." gives "NAME". PRN is accepted as an
    // extension, and LPT10 and CONS merely begin like devices.
    const std::vector<std::pair<std::string, std::string>> accepted = {
        {"config.sys", "CONFIG.SYS"}, {"AUTOEXEC.BAT", "AUTOEXEC.BAT"}, {"Dos", "DOS"},
        {"12345678.123", "12345678.123"}, {"A", "A"}, {"NAME.", "NAME"}, {"!#$%&'()", "!#$%&'()"},
        {"-@^_`{}~.X", "-@^_`{}~.X"}, {"CONFIG.PRN", "CONFIG.PRN"}, {"COM.BAT", "COM.BAT"}, {"LPT10", "LPT10"},
        {"CONS.SYS", "CONS.SYS"},
    };
    for (const auto& [name, stored] : accepted) EXPECT_EQ(shortName(name), stored) << name;
}

TEST(ShortNames, RefusesWhatFatCannotStoreAsBadFileName) {
    // Device names are refused in either case and with an extension too, as "PRN.BAT" and "con"
    // show.
    const std::vector<std::string> refused = {"123456789", "CONFIG.SYSX", "A.B.C", ".PROFILE", "NAME..", "A B.TXT", "A+B",
                                   "A,B", "A;B", "A=B", "A[B]", "CAF\x90.TXT", std::string("A\x7F"),
                                   std::string("A\x01"), ".", "", "LONG NAME.TXT",
                                   "PRN.BAT", "con", "Aux.txt", "NUL", "COM1.SYS", "lpt9"};
    for (const auto& name : refused) EXPECT_EQ(failureOf([&] { shortName(name); }), 64) << name;
}

}  // namespace
}  // namespace kalventor::testing
