// Runs a libFuzzer target's entry point once on every file named, and on
// every file in each folder named, without libFuzzer and without fuzzing:
// the test suite replays the seed corpora through both state fuzzers with
// it, built by the suite's own compiler. A broken rule or a JUCE assertion
// aborts; exit status 0 when every input ran.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

int main (int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i)
    {
        const fs::path path (argv[i]);
        if (fs::is_directory (path))
        {
            for (const auto& entry : fs::directory_iterator (path))
                if (entry.is_regular_file())
                    inputs.push_back (entry.path());
        }
        else
            inputs.push_back (path);
    }
    std::sort (inputs.begin(), inputs.end());
    if (inputs.empty())
    {
        std::fprintf (stderr, "no inputs\n");
        return 1;
    }

    LLVMFuzzerInitialize (&argc, &argv);
    for (const auto& path : inputs)
    {
        std::ifstream file (path, std::ios::binary);
        if (! file)
        {
            std::fprintf (stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        const std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
        std::printf ("%s\n", path.filename().c_str());
        std::fflush (stdout);
        LLVMFuzzerTestOneInput (reinterpret_cast<const uint8_t*> (bytes.data()), bytes.size());
    }
    std::printf ("%zu inputs, every rule held\n", inputs.size());

    // The fuzzers keep their objects for the life of the process, which
    // libFuzzer ends without destroying them: so does this.
    std::fflush (stdout);
    std::_Exit (0);
}
