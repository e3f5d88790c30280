#include "platform/dos/image/fat_check.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <set>

#include "platform/dos/image/fat_volume.h"
#include "platform/dos/image/short_names.h"
#include "platform/dos_error.h"

namespace kalventor::dos::image {

namespace {

[[noreturn]] void unreadable() { throw DosError(ErrorCode::deviceIoError); }

std::uint32_t littleEndian(const std::uint8_t* bytes, int width) noexcept {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

// Where the FAT copies are and what their entries mean, from the boot sector.
struct FatLayout {
    std::uint32_t bytesPerSector = 0;
    std::uint32_t clusterBytes = 0;
    std::uint32_t copies = 0;
    std::uint64_t firstCopy = 0;    // byte offset in the volume
    std::uint64_t copySectors = 0;  // each copy's size
    std::uint32_t clusters = 0;     // the data clusters are numbers 2 to clusters + 1
    int bits = 0;                   // 12, 16 or 32
    std::uint32_t rootCluster = 0;  // FAT32: where the root directory begins
    std::uint32_t infoSector = 0;   // FAT32: the sector of the free-cluster hint; 0 none
    bool mirrored = true;           // every copy is written (FAT32 may name one active copy)

    std::uint32_t lastCluster() const noexcept { return clusters + 1; }
    std::uint32_t endOfChain() const noexcept { return bits == 12 ? 0xFF8 : bits == 16 ? 0xFFF8 : 0x0FFFFFF8; }
};

std::optional<FatLayout> layoutOf(const std::array<std::uint8_t, sectorSize>& boot) {
    if (!isFatBootSector(boot)) return std::nullopt;
    const auto field = [&](std::size_t at, int width) { return littleEndian(boot.data() + at, width); };
    FatLayout layout;
    layout.bytesPerSector = field(11, 2);
    const std::uint32_t sectorsPerCluster = boot[13];
    layout.clusterBytes = layout.bytesPerSector * sectorsPerCluster;
    const std::uint64_t reserved = field(14, 2);
    layout.copies = boot[16];
    const std::uint64_t rootSectors = (field(17, 2) * 32ULL + layout.bytesPerSector - 1) / layout.bytesPerSector;
    const std::uint64_t total = field(19, 2) != 0 ? field(19, 2) : field(32, 4);
    layout.copySectors = field(22, 2) != 0 ? field(22, 2) : field(36, 4);
    const std::uint64_t meta = reserved + layout.copies * layout.copySectors + rootSectors;
    if (total <= meta) return std::nullopt;
    const std::uint64_t clusters = (total - meta) / sectorsPerCluster;
    layout.bits = clusters < 4085 ? 12 : clusters < 65525 ? 16 : 32;
    // No more clusters than the FAT has entries for.
    const std::uint64_t entries = layout.copySectors * layout.bytesPerSector * 8 / static_cast<unsigned>(layout.bits);
    layout.clusters = static_cast<std::uint32_t>(std::min<std::uint64_t>({clusters, entries > 2 ? entries - 2 : 0, 0x0FFFFFF5ULL}));
    layout.firstCopy = reserved * layout.bytesPerSector;
    if (layout.bits == 32) {
        layout.rootCluster = field(44, 4);
        layout.infoSector = field(48, 2);
        layout.mirrored = (field(40, 2) & 0x80) == 0;
    }
    return layout;
}

// Reads exactly `size` bytes at `offset` of the image; false at its end.
bool readExactly(const HostCalls& calls, int image, std::uint8_t* into, std::size_t size, std::uint64_t offset) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t got = calls.pread(image, into + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) unreadable();
        if (got == 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// The FAT copies of one volume, a sector read when it is first looked at.
class FatTable {
public:
    FatTable(const HostCalls& calls, int image, std::uint64_t volume, const FatLayout& layout)
        : calls_(calls), image_(image), volume_(volume), layout_(layout) {}

    // The entry for `cluster` in the first copy: the next cluster of its chain.
    std::uint32_t next(std::uint32_t cluster) const {
        const auto [at, width] = entryBytes(cluster);
        std::array<std::uint8_t, 4> bytes{};
        for (unsigned i = 0; i < width; ++i) bytes[i] = byteAt(0, at + i);
        const std::uint32_t value = littleEndian(bytes.data(), static_cast<int>(width));
        if (layout_.bits == 12) return cluster % 2 ? value >> 4 : value & 0xFFF;
        return layout_.bits == 16 ? value : value & 0x0FFFFFFF;
    }

    // The FAT sectors that hold `cluster`'s entry: one, or two where a FAT12
    // entry straddles them.
    void addSectorsOf(std::uint32_t cluster, std::set<std::uint64_t>& sectors) const {
        const auto [at, width] = entryBytes(cluster);
        sectors.insert(at / layout_.bytesPerSector);
        sectors.insert((at + width - 1) / layout_.bytesPerSector);
    }

    bool copiesAgreeIn(std::uint64_t sector) const {
        for (std::uint32_t copy = 1; copy < layout_.copies; ++copy)
            if (sectorOf(copy, sector) != sectorOf(0, sector)) return false;
        return true;
    }

private:
    std::pair<std::uint64_t, unsigned> entryBytes(std::uint32_t cluster) const noexcept {
        if (layout_.bits == 12) return {cluster + cluster / 2ULL, 2};
        const unsigned width = static_cast<unsigned>(layout_.bits) / 8;
        return {std::uint64_t{cluster} * width, width};
    }

    std::uint8_t byteAt(std::uint32_t copy, std::uint64_t at) const {
        return sectorOf(copy, at / layout_.bytesPerSector)[at % layout_.bytesPerSector];
    }

    const std::vector<std::uint8_t>& sectorOf(std::uint32_t copy, std::uint64_t index) const {
        auto& sector = sectors_[{copy, index}];
        if (sector.empty()) {
            sector.resize(layout_.bytesPerSector);
            const std::uint64_t at = volume_ + layout_.firstCopy +
                                     (copy * layout_.copySectors + index) * layout_.bytesPerSector;
            if (index >= layout_.copySectors || !readExactly(calls_, image_, sector.data(), sector.size(), at))
                unreadable();
        }
        return sector;
    }

    const HostCalls& calls_;
    int image_;
    std::uint64_t volume_;
    FatLayout layout_;
    mutable std::map<std::pair<std::uint32_t, std::uint64_t>, std::vector<std::uint8_t>> sectors_;
};

// A chain followed through the first FAT copy, stopping where a cluster
// repeats (kept, so the loop shows) or leaves the volume.
std::vector<std::uint32_t> chainFrom(const FatTable& fat, const FatLayout& layout, std::uint32_t first) {
    std::vector<std::uint32_t> chain;
    std::set<std::uint32_t> seen;
    for (std::uint32_t cluster = first;;) {
        chain.push_back(cluster);
        if (cluster < 2 || cluster > layout.lastCluster() || !seen.insert(cluster).second) return chain;
        cluster = fat.next(cluster);
        if (cluster >= layout.endOfChain()) return chain;
    }
}

// Where the tools will take free clusters from: FAT32 keeps a hint of the
// next free one, FAT12 and FAT16 are searched from the start.
std::uint32_t allocationStart(const HostCalls& calls, int image, std::uint64_t volume, const FatLayout& layout) {
    if (layout.bits != 32 || layout.infoSector == 0) return 2;
    std::vector<std::uint8_t> info(layout.bytesPerSector);
    if (!readExactly(calls, image, info.data(), info.size(),
                     volume + std::uint64_t{layout.infoSector} * layout.bytesPerSector))
        return 2;
    const bool signed_ = littleEndian(info.data(), 4) == 0x41615252 && littleEndian(info.data() + 484, 4) == 0x61417272;
    const std::uint32_t hint = littleEndian(info.data() + 492, 4);
    return signed_ && hint >= 2 && hint <= layout.lastCluster() ? hint : 2;
}

// The first `count` free clusters from `start` on, round the end.
std::vector<std::uint32_t> freeClusters(const FatTable& fat, const FatLayout& layout, std::uint32_t start,
                                        std::uint64_t count) {
    std::vector<std::uint32_t> found;
    for (std::uint64_t step = 0; step < layout.clusters && found.size() < count; ++step) {
        const auto cluster = static_cast<std::uint32_t>(2 + (start - 2 + step) % layout.clusters);
        if (fat.next(cluster) == 0) found.push_back(cluster);
    }
    return found;
}

bool hasRepeat(std::vector<std::uint32_t> clusters) {
    std::sort(clusters.begin(), clusters.end());
    return std::adjacent_find(clusters.begin(), clusters.end()) != clusters.end();
}

bool endsWith(const std::string& name, std::string_view leaf) { return name.ends_with(leaf); }

}  // namespace

std::vector<ShownChain> parseShownChains(const std::string& output) {
    constexpr std::string_view none = " Root directory or empty file";
    std::vector<ShownChain> chains;
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = std::min(output.find('\n', start), output.size());
        std::string line = output.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // No name holds '<': the chain begins at the first.
        const std::size_t open = line.find(" <");
        if (open != std::string::npos && line.starts_with("::")) {
            ShownChain chain{line.substr(0, open), {}};
            for (std::size_t at = open; (at = line.find('<', at)) != std::string::npos;) {
                const std::size_t close = line.find('>', at);
                if (close == std::string::npos) break;
                const std::string range = line.substr(at + 1, close - at - 1);
                at = close;
                const std::size_t dash = range.find('-');
                try {
                    const auto low = std::stoul(range.substr(0, dash));
                    const auto high = dash == std::string::npos ? low : std::stoul(range.substr(dash + 1));
                    for (auto cluster = low; cluster <= high && high - low < 0x10000000UL; ++cluster)
                        chain.clusters.push_back(static_cast<std::uint32_t>(cluster));
                } catch (const std::exception&) {
                    // A range that is not numbers adds nothing.
                }
            }
            chains.push_back(std::move(chain));
        } else if (line.ends_with(none) && line.starts_with("::")) {
            chains.push_back({line.substr(0, line.size() - none.size()), {}});
        }
    }
    return chains;
}

std::optional<std::string> fatDamage(const ImageVolume& volume, const HostCalls& calls, const WriteReach& reach) {
    std::array<std::uint8_t, sectorSize> boot{};
    if (!readExactly(calls, volume.image(), boot.data(), boot.size(), volume.offset())) unreadable();
    const auto layout = layoutOf(boot);
    if (!layout) return "its boot sector describes no FAT";
    const FatTable fat(calls, volume.image(), volume.offset(), *layout);

    // The files named one by one, then every entry of the directory: the
    // first lines are the touched files' chains.
    std::vector<std::string> arguments;
    for (const auto& file : reach.files) arguments.push_back(toolPath(reach.directories, file));
    const std::string everything = toolPath(reach.directories, "*");
    arguments.push_back(everything);
    const ToolRun shown = volume.run(Tool::mshowfat, arguments);
    // A directory with no entry at all has nothing for the pattern to match.
    if (!shown.succeeded() && shown.messages.find("\"" + everything + "\" not found") == std::string::npos) unreadable();
    std::vector<ShownChain> chains = parseShownChains(shown.output);
    if (chains.size() < reach.files.size()) unreadable();

    std::vector<std::vector<std::uint32_t>> touched;
    for (std::size_t i = 0; i < reach.files.size(); ++i) touched.push_back(chains[i].clusters);
    std::vector<std::vector<std::uint32_t>> others;
    for (std::size_t i = reach.files.size(); i < chains.size(); ++i) {
        if (endsWith(chains[i].name, "/..")) continue;  // the parent's, not this directory's
        if (endsWith(chains[i].name, "/.")) {
            touched.push_back(chains[i].clusters);  // the directory's own chain
            continue;
        }
        others.push_back(chains[i].clusters);
    }
    // Each touched file is in the listing too: once, not as a second owner.
    for (std::size_t i = 0; i < reach.files.size(); ++i) {
        const auto same = std::find(others.begin(), others.end(), touched[i]);
        if (same != others.end()) others.erase(same);
    }
    if (reach.directories.empty() && layout->bits == 32) touched.push_back(chainFrom(fat, *layout, layout->rootCluster));

    std::map<std::uint32_t, int> owners;
    for (const auto* group : {&touched, &others})
        for (const auto& chain : *group)
            for (const auto cluster : std::set<std::uint32_t>(chain.begin(), chain.end())) ++owners[cluster];
    std::set<std::uint64_t> sectors{0};
    for (const auto& chain : touched) {
        if (hasRepeat(chain)) return "a cluster chain loops";
        for (const auto cluster : chain) {
            if (cluster < 2 || cluster > layout->lastCluster()) return "a cluster chain leaves the volume";
            if (owners[cluster] > 1) return "two entries share a cluster";
            fat.addSectorsOf(cluster, sectors);
        }
    }
    if (layout->copies < 2 || !layout->mirrored) return std::nullopt;
    if (reach.newBytes > 0) {
        // The new text's clusters, and one more where the directory grows.
        const std::uint64_t needed = (reach.newBytes + layout->clusterBytes - 1) / layout->clusterBytes + 1;
        const auto start = allocationStart(calls, volume.image(), volume.offset(), *layout);
        for (const auto cluster : freeClusters(fat, *layout, start, needed)) fat.addSectorsOf(cluster, sectors);
    }
    for (const auto sector : sectors)
        if (!fat.copiesAgreeIn(sector)) return "the FAT copies differ";
    return std::nullopt;
}

}  // namespace kalventor::dos::image
