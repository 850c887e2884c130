// demopack: builds, lists and unpacks the player's packed archives.

#include <CLI/CLI.hpp>

#include "commands.h"

// CLI11 sets up three subcommands, exactly one of which must be given; the chosen one is run and
// its exit code returned.
int main(int argc, char** argv) {
    CLI::App app{"demopack: build, list and unpack demo archives"};
    app.require_subcommand(1);

    demopack::CreateOptions create;
    // Only `store` picks the packing; --lzma exists so the default can be named explicitly, and
    // the two flags exclude each other.
    bool store = false, lzma = false;
    CLI::App* createCommand = app.add_subcommand("create", "pack every file under DIR into an archive");
    createCommand->add_option("-o,--output", create.output, "archive to write (e.g. demo.dat)")->required();
    auto* storeFlag = createCommand->add_flag("--store", store, "store every member as it is");
    auto* lzmaFlag =
        createCommand->add_flag("--lzma", lzma, "LZMA-pack each member when that makes it smaller (default)");
    storeFlag->excludes(lzmaFlag);
    createCommand->add_flag("--gzip", create.gzip, "gzip-compress the whole archive");
    createCommand->add_flag("--backslash", create.backslash, "write member names with '\\' separators");
    createCommand->add_option("DIR", create.directory, "directory to pack")->required();

    // `archive` is shared by list and extract; only one of them can run, so they never both fill
    // it.
    std::string archive, directory;
    CLI::App* listCommand =
        app.add_subcommand("list", "one line per member: name, kind, stored size, data size");
    listCommand->add_option("ARCHIVE", archive, "archive to list")->required();

    CLI::App* extractCommand = app.add_subcommand("extract", "write every member into a directory");
    extractCommand->add_option("ARCHIVE", archive, "archive to unpack")->required();
    extractCommand->add_option("-o,--output", directory, "directory to write into")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version exit 0; every usage error exits 2.
        return app.exit(e) == 0 ? 0 : 2;
    }

    if (*createCommand) {
        create.packing = store ? demopack::Packing::Store : demopack::Packing::Lzma;
        return demopack::create(create);
    }
    if (*listCommand) return demopack::list(archive);
    // Neither create nor list ran, and a subcommand is required, so the one given was extract.
    return demopack::extract(archive, directory);
}
