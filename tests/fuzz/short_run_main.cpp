// A short, repeatable fuzz run for `make test`: the same target that libFuzzer
// drives under `make fuzz`, fed a fixed series of pseudo-random inputs.
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 2000;
    std::mt19937 random(20261224);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<std::size_t> length(0, 256);
    std::vector<std::uint8_t> input;
    for (int run = 0; run < runs; ++run) {
        input.resize(length(random));
        for (auto& b : input) b = static_cast<std::uint8_t>(byte(random));
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    return 0;
}
