#pragma once

#include <cctype>
#include <string>

namespace kalventor::testing {

// Names parameterised tests after their case's `name`, which may be any
// sentence: everything but letters and digits becomes '_'.
struct CaseName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    }
};

}  // namespace kalventor::testing
