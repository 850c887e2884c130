// A shared load of a name that is already cached: one map lookup and a
// reference-count increment (and the handle's release afterwards).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "resources/archive_writer.h"
#include "resources/rz_database.h"

namespace {

class NoteHandler : public RZDataHandler {
public:
    bool load(const void*, int32_t, void*& object, std::string&) override {
        object = new int(1);
        return true;
    }
    bool save(void*, int32_t, void*&, int32_t&, void*) override { return true; }
};
using NoteHandle = RZSmartPointer<int, DeleteDestruct<int>>;

void BM_CacheHit(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    // The packed database is the one the player serves from; its cache is
    // filled with `entries` names like a data set's textures and scripts.
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "dp-bench-cache-hit.dat";
    dp::ArchiveWriter writer;
    std::vector<std::string> names;
    const uint8_t byte = 1;
    std::string error;
    for (int i = 0; i < entries; ++i) {
        names.push_back("textures/scene" + std::to_string(i % 40) + "/layer" + std::to_string(i) + ".jpg");
        writer.add(names.back(), &byte, 1, dp::MemberPacking::Store, error);
    }
    writer.write(path.string(), false, error);
    RZDatabasePackedFile db;
    db.open(path.string());
    NoteHandler handler;
    std::vector<NoteHandle> keep(names.size());
    std::string missing;
    for (size_t i = 0; i < names.size(); ++i)
        db.load(names[i], handler, keep[i], 0, missing);
    std::filesystem::remove(path);

    const std::string& name = names[names.size() / 2];
    for (auto _ : state) {
        NoteHandle handle;
        db.load(name, handler, handle, 0, missing);
        benchmark::DoNotOptimize(handle.object);
    }
}
BENCHMARK(BM_CacheHit)->Arg(1)->Arg(100)->Arg(5000);

} // namespace
