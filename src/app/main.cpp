// demoplayer: plays a demo data set (a packed archive or a main.demo
// description beside loose files).
#include <cstdio>
#include <cstring>

namespace {
void printUsage() {
    std::puts("Usage: demoplayer [OPTIONS] [DATASET]\n"
              "\n"
              "Plays a demo data set: a packed archive (default demo.dat) or a\n"
              "main.demo description file beside loose files.\n"
              "\n"
              "Options:\n"
              "  --help       show this text\n"
              "  --version    show the version");
}
} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("demoplayer " DP_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            printUsage();
            return 0;
        }
    }
    printUsage();
    return 0;
}
