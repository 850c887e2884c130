/*
 * Packs every regular file under a directory into one archive. The command first collects the
 * regular files and sorts them by member name. It then reads each file whole and hands it to the
 * archive writer, showing byte progress. Finally it writes the archive to a ".partial" file beside
 * the output and renames that file over the output, so a failed write leaves no half-written
 * archive under the final name. The output and temporary paths are excluded while collecting, so
 * an archive written inside the packed directory is not packed into itself.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "commands.h"
#include "progress.h"
#include "resources/archive_writer.h"

namespace fs = std::filesystem;

namespace demopack {

// Every command reports through this one function, so all messages share the "demopack: " prefix
// and go to standard error.
void error(const std::string& message) {
    std::fprintf(stderr, "demopack: %s\n", message.c_str());
}

namespace {

// One file found under the packed directory, together with the size it had when it was listed;
// that size feeds the progress totals.
struct InputFile {
    fs::path path;
    std::string name; // member name, relative to the packed directory
    uint64_t size = 0;
};

// Reads the whole file by seeking to its end for the size and then reading that many bytes. A
// zero-length file succeeds with `bytes` emptied. `reason` is filled only when the function
// returns false.
bool readWhole(const fs::path& path, std::vector<uint8_t>& bytes, std::string& reason) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // errno at this point is whatever the failed open left behind, so the message names the
        // system's reason.
        reason = std::strerror(errno);
        return false;
    }
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0) {
        reason = "cannot tell its size";
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    // The read is skipped for an empty file, so zero bytes are never requested.
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        reason = "read error";
        return false;
    }
    return true;
}

// Checks that `b` exists before comparing, because the output and its temporary usually do not
// exist yet and `equivalent` would report an error for them.
bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

// Every regular file under `root`, in byte order of member names.
bool collect(const fs::path& root, const std::vector<fs::path>& skip, bool backslash,
             std::vector<InputFile>& files) {
    std::error_code ec;
    // Iteration follows no directory symbolic links, since `directory_options::none` is passed.
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
    if (ec) {
        error("cannot read directory " + root.string() + ": " + ec.message());
        return false;
    }
    bool ok = true;
    for (; it != end; it.increment(ec)) {
        // An error while advancing ends the walk at once, because the iterator cannot be trusted
        // after it.
        if (ec) {
            error("cannot read " + it->path().string() + ": " + ec.message());
            return false;
        }
        const fs::path& path = it->path();
        std::error_code typeError;
        // Directories add nothing of their own; their files arrive as separate entries.
        if (it->is_directory(typeError)) continue;
        if (!it->is_regular_file(typeError)) {
            error("skipping " + path.string() + ": not a regular file");
            continue;
        }
        // Skips the archive being written and its temporary when they sit under `root`, so
        // re-running into the same directory does not pack the old archive.
        if (std::any_of(skip.begin(), skip.end(), [&](const fs::path& s) { return sameFile(path, s); }))
            continue;
        // Member names always use '/' from `generic_string`; with `backslash` set, `a/b.txt`
        // becomes `a\b.txt`.
        std::string name = path.lexically_relative(root).generic_string();
        if (backslash) std::replace(name.begin(), name.end(), '/', '\\');
        InputFile file{path, name, static_cast<uint64_t>(it->file_size(typeError))};
        if (typeError) {
            error("cannot read " + path.string() + ": " + typeError.message());
            // A size that cannot be read makes the result false, but the walk continues so that
            // every bad file is reported in one run.
            ok = false;
            continue;
        }
        files.push_back(std::move(file));
    }
    std::sort(files.begin(), files.end(),
              [](const InputFile& a, const InputFile& b) { return a.name < b.name; });
    return ok;
}

} // namespace

int create(const CreateOptions& options) {
    std::error_code ec;
    fs::path root(options.directory);
    if (!fs::is_directory(root, ec)) {
        error(options.directory + " is not a directory");
        return 1;
    }
    const std::string temporary = options.output + ".partial";
    std::vector<InputFile> files;
    // A collection error has already been printed, so the command just returns the exit code.
    if (!collect(root, {fs::path(options.output), fs::path(temporary)}, options.backslash, files)) return 1;

    // The sum of the listed sizes is the progress total; it decides whether progress is shown at
    // all.
    uint64_t total = 0;
    for (const InputFile& file : files)
        total += file.size;

    dp::ArchiveWriter writer;
    const dp::MemberPacking packing =
        options.packing == Packing::Store ? dp::MemberPacking::Store : dp::MemberPacking::LzmaIfSmaller;
    Progress progress("packing", total);
    uint64_t done = 0, count = 0;
    std::vector<uint8_t> bytes;
    for (const InputFile& file : files) {
        std::string reason;
        if (!readWhole(file.path, bytes, reason)) {
            error("cannot read " + file.path.string() + ": " + reason);
            return 1;
        }
        // Empty files are still added; the warning only notes how the player will treat them.
        if (bytes.empty())
            error("warning: " + file.name + " is empty; the player reports empty members as missing");
        if (!writer.add(file.name, bytes.data(), bytes.size(), packing, reason)) {
            // Progress ends its line before the error, so the message does not land in the middle
            // of the progress text.
            progress.finish();
            error("cannot pack " + file.path.string() + ": " + reason);
            return 1;
        }
        done += file.size;
        progress.update(done, ++count, files.size());
    }
    progress.finish();

    // The second phase measures progress in packed bytes, which the first phase has just produced.
    uint64_t packedTotal = 0;
    for (const dp::PackedMember& member : writer.members())
        packedTotal += member.block.size();
    Progress writing(options.gzip ? "compressing" : "writing", packedTotal);
    const size_t memberCount = writer.members().size();
    size_t membersWritten = 0;
    std::string reason;
    // The callback runs once per written member, so `membersWritten` counts members while
    // `bytesWritten` drives the percentage.
    const bool written = writer.write(temporary, options.gzip, reason, [&](uint64_t bytesWritten, uint64_t) {
        writing.update(bytesWritten, ++membersWritten, memberCount);
    });
    writing.finish();
    if (!written) {
        // A failed write removes its partial file, leaving any earlier archive at the output
        // untouched.
        fs::remove(temporary, ec);
        error(reason);
        return 1;
    }
    // The archive replaces the output only after it has been written completely.
    fs::rename(temporary, options.output, ec);
    if (ec) {
        error("cannot write " + options.output + ": " + ec.message());
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return 1;
    }
    return 0;
}

} // namespace demopack
