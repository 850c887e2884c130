// Feeds arbitrary bytes to the archive reader as a file (through the gzip
// reader, so both plain and gzip inputs are reached), then reads every member
// it kept. Also treats the input as one LZMA member block.

#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>

#include "resources/archive_reader.h"
#include "resources/lzma_member.h"

namespace {

int memoryFile() {
    static int fd = memfd_create("archive", 0);
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = memoryFile();
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    lseek(fd, 0, SEEK_SET);
    gzFile file = gzdopen(dup(fd), "rb");
    if (!file) return 0;
    dp::ArchiveMembers members;
    dp::readArchiveFrom(file, "fuzz", members, [](const std::string&) {});
    gzclose(file);

    volatile uint8_t sink = 0;
    for (const dp::ArchiveEntry& entry : members.directory) {
        if (const dp::ArchiveMember* member = members.find(entry.member)) {
            if (member->data.size() > 0)
                sink = sink ^ member->data.data()[0] ^ member->data.data()[member->data.size() - 1];
        }
    }

    dp::ByteBuffer unpacked;
    if (dp::decodeLzmaMember(data, size, unpacked) && unpacked.size() > 0)
        sink = sink ^ unpacked.data()[unpacked.size() - 1];
    (void)sink;
    return 0;
}
