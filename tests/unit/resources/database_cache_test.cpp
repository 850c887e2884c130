// Cache behaviour both databases share: sharing, private keys, counts,
// missing names, purging.

#include <gtest/gtest.h>

#include "database_fixture.h"

namespace {

using namespace dp::test;

// This fixture runs once per database kind, and each test gets its own scratch directory. The
// destroyed counter is passed to every TrackedHandler, and the tests read it as the number of
// objects released so far.
class DatabaseCache : public testing::TestWithParam<DatabaseKind> {
protected:
    ScratchDirectory scratch;
    int destroyed = 0;

    // Builds the database of this test's kind over the given map of file names to contents.
    std::unique_ptr<RZDatabase> make(const Files& files) { return makeDatabase(GetParam(), files); }
};

TEST_P(DatabaseCache, SharedLoadsShareOneObjectAndCount) {
    auto db = make({{"a.txt", "alpha"}});
    TrackedHandler handler(&destroyed);
    TrackedHandle first, second;
    std::string missing;
    // Flags 0 asks for a shared load. The second call finds the cached entry, so the handler runs
    // only once.
    ASSERT_TRUE(db->load("a.txt", handler, first, 0, missing));
    ASSERT_TRUE(db->load("a.txt", handler, second, 0, missing));
    EXPECT_EQ(handler.calls, 1);
    EXPECT_EQ(first.object, second.object);
    EXPECT_EQ(first.object->text, "alpha");
    const ResourceEntry* entry = db->findEntry("a.txt");
    ASSERT_NE(entry, nullptr);
    // The count of 3 is one for the entry's holder plus one for each handle. Both handles point at
    // this same counter cell instead of keeping their own.
    EXPECT_EQ(entry->refCount, 3); // holder + two handles
    EXPECT_EQ(first.count, &entry->refCount);
    EXPECT_EQ(entry->object, first.object);
    EXPECT_EQ(entry->size, 5);
    EXPECT_TRUE(missing.empty());
}

TEST_P(DatabaseCache, PrivateLoadsAreIndependentUnderNumberedKeys) {
    auto db = make({{"m.x", "mesh"}});
    TrackedHandler handler(&destroyed);
    TrackedHandle p0, p1, shared;
    std::string missing;
    // kLoadPrivate stores each load under the name plus '_' and a number counting from 0. Two
    // private loads therefore give m.x_0 and m.x_1, and the plain name stays unused.
    ASSERT_TRUE(db->load("m.x", handler, p0, RZDatabase::kLoadPrivate, missing));
    ASSERT_TRUE(db->load("m.x", handler, p1, RZDatabase::kLoadPrivate, missing));
    EXPECT_NE(p0.object, p1.object);
    EXPECT_TRUE(db->isLoaded("m.x_0"));
    EXPECT_TRUE(db->isLoaded("m.x_1"));
    EXPECT_FALSE(db->isLoaded("m.x"));
    // A private entry has no holder, so its count is only its one handle. That is why dropping p0
    // destroys its object at once.
    EXPECT_EQ(db->findEntry("m.x_0")->holder, nullptr);
    EXPECT_EQ(db->findEntry("m.x_0")->refCount, 1);

    // A shared request for the plain name makes a third object.
    ASSERT_TRUE(db->load("m.x", handler, shared, 0, missing));
    EXPECT_NE(shared.object, p0.object);
    EXPECT_NE(shared.object, p1.object);
    // Three handler calls: two private objects and one shared object.
    EXPECT_EQ(handler.calls, 3);

    // A private object goes with its last handle.
    p0.reset();
    EXPECT_EQ(destroyed, 1);
}

TEST_P(DatabaseCache, CachedNameWinsOverThePrivateFlag) {
    auto db = make({{"t.png", "tex"}});
    TrackedHandler handler(&destroyed);
    TrackedHandle a, b;
    std::string missing;
    ASSERT_TRUE(db->load("t.png", handler, a, 0, missing));
    // The name is already cached as shared, so the private flag is ignored and no numbered key is
    // made.
    ASSERT_TRUE(db->load("t.png", handler, b, RZDatabase::kLoadPrivate, missing));
    EXPECT_EQ(a.object, b.object);
    EXPECT_EQ(handler.calls, 1);
    EXPECT_FALSE(db->isLoaded("t.png_0"));
}

TEST_P(DatabaseCache, PrivateKeyNeverTakesOverASharedEntryOfThatName) {
    // f_0 is a real file loaded as shared, so the private numbering for f has to step past that
    // key.
    auto db = make({{"f", "private"}, {"f_0", "shared"}});
    TrackedHandler handler(&destroyed);
    TrackedHandle shared, priv;
    std::string missing;
    ASSERT_TRUE(db->load("f_0", handler, shared, 0, missing));
    ASSERT_TRUE(db->load("f", handler, priv, RZDatabase::kLoadPrivate, missing));
    EXPECT_EQ(shared.object->text, "shared");
    EXPECT_EQ(priv.object->text, "private");
    EXPECT_EQ(db->findEntry("f_0")->object, shared.object);
    // Numbering moves on to f_1 and leaves the shared f_0 entry untouched.
    EXPECT_TRUE(db->isLoaded("f_1"));
}

TEST_P(DatabaseCache, MissingAndEmptyNames) {
    auto db = make({{"here", "x"}});
    TrackedHandler handler(&destroyed);
    TrackedHandle handle;
    std::string missing = "before:";
    EXPECT_FALSE(db->load("nope1", handler, handle, 0, missing));
    EXPECT_FALSE(db->load("nope2", handler, handle, RZDatabase::kLoadPrivate, missing));
    // Each missing name is appended to the caller's string with nothing in between, for shared and
    // private loads alike.
    EXPECT_EQ(missing, "before:nope1nope2"); // appended without separator
    // An empty name fails without changing the missing string.
    EXPECT_FALSE(db->load("", handler, handle, 0, missing));
    EXPECT_EQ(missing, "before:nope1nope2");
    // Failed loads leave the handle unbound and never call the handler.
    EXPECT_EQ(handle.count, nullptr);
    EXPECT_EQ(handler.calls, 0);
    EXPECT_FALSE(db->isLoaded("nope1"));
}

TEST_P(DatabaseCache, NamesDifferingInCaseAreDifferentResources) {
    auto db = make({{"Tex.png", "upper"}, {"tex.png", "lower"}});
    TrackedHandler handler(&destroyed);
    TrackedHandle upper, lower;
    std::string missing;
    ASSERT_TRUE(db->load("Tex.png", handler, upper, 0, missing));
    ASSERT_TRUE(db->load("tex.png", handler, lower, 0, missing));
    EXPECT_EQ(upper.object->text, "upper");
    EXPECT_EQ(lower.object->text, "lower");
}

TEST_P(DatabaseCache, AHandleOfAnotherTypeDoesNotShareTheCachedObject) {
    auto db = make({{"a", "bytes"}});
    TrackedHandler handler(&destroyed);
    TrackedHandle tracked;
    RZSmartPointerTyped<char> text;
    std::string missing;
    ASSERT_TRUE(db->load("a", handler, tracked, 0, missing));
    RZDataHandler_Text textHandler;
    // The cached entry holds a TrackedHandler object, so asking for it through a char handle fails
    // and leaves that handle unbound. It adds no reference: the count of 2 is the holder plus the
    // tracked handle.
    EXPECT_FALSE(db->load("a", textHandler, text, 0, missing));
    EXPECT_EQ(text.count, nullptr);
    EXPECT_EQ(db->findEntry("a")->refCount, 2);
}

TEST_P(DatabaseCache, PurgeKeepsReferencedEntriesAndDropsTheRest) {
    auto db = make({{"kept", "1"}, {"dropped", "2"}, {"priv", "3"}});
    TrackedHandler handler(&destroyed);
    std::string missing;
    TrackedHandle kept, privLive;
    {
        TrackedHandle dropped, privGone;
        ASSERT_TRUE(db->load("dropped", handler, dropped, 0, missing));
        ASSERT_TRUE(db->load("priv", handler, privGone, RZDatabase::kLoadPrivate, missing));
    }
    EXPECT_EQ(destroyed, 1); // the private one went with its handle
    ASSERT_TRUE(db->load("kept", handler, kept, 0, missing));
    // This private load gets priv_1, because priv_0 is still in the cache with no handle.
    ASSERT_TRUE(db->load("priv", handler, privLive, RZDatabase::kLoadPrivate, missing));

    // The purge drops entries that only their holder keeps (dropped) or that nothing keeps
    // (priv_0). Destroying dropped's object raises the count from 1 to 2, and priv_0's object was
    // already gone.
    EXPECT_TRUE(db->purgeUnused());
    EXPECT_FALSE(db->isLoaded("dropped"));
    EXPECT_FALSE(db->isLoaded("priv_0"));
    EXPECT_TRUE(db->isLoaded("kept"));
    // A private entry with a live handle stays: its handle counts in it.
    EXPECT_TRUE(db->isLoaded("priv_1"));
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(kept.object->text, "1");

    privLive.reset();
    kept.reset();
    // Resetting privLive destroys its object at once (3), and then the purge removes kept (4),
    // leaving the cache empty.
    EXPECT_TRUE(db->purgeUnused());
    EXPECT_TRUE(db->cache().empty());
    EXPECT_EQ(destroyed, 4);
}

TEST_P(DatabaseCache, DestroyingTheDatabaseReleasesCachedObjects) {
    auto db = make({{"a", "1"}, {"b", "2"}});
    TrackedHandler handler(&destroyed);
    std::string missing;
    {
        TrackedHandle a, b;
        ASSERT_TRUE(db->load("a", handler, a, 0, missing));
        ASSERT_TRUE(db->load("b", handler, b, 0, missing));
    }
    EXPECT_EQ(destroyed, 0);
    // Destroying the database releases each cached object without any purge, taking the count from
    // 0 to 2.
    db.reset();
    EXPECT_EQ(destroyed, 2);
}

// Live reload: a forgotten name is read again; handles still bound keep
// their object and count in the moved entry until they let go.
TEST_P(DatabaseCache, ForgottenNamesAreReadAgainWhileOldHandlesLive) {
    auto db = make({{"a.txt", "alpha"}, {"b.txt", "beta"}});
    TrackedHandler handler(&destroyed);
    TrackedHandle held, fresh, unused;
    std::string missing;
    ASSERT_TRUE(db->load("a.txt", handler, held, 0, missing));
    ASSERT_TRUE(db->load("b.txt", handler, unused, 0, missing));
    unused.reset();
    const int32_t* cell = held.count;

    // forgetCached takes a name out of the lookup. An entry that no handle uses is destroyed at
    // once (b.txt), while one still in use keeps its object and counter cell, so held stays valid.
    EXPECT_TRUE(db->forgetCached("a.txt"));
    EXPECT_TRUE(db->forgetCached("b.txt"));
    EXPECT_FALSE(db->forgetCached("a.txt")) << "nothing under that name any more";
    EXPECT_FALSE(db->isLoaded("a.txt"));
    EXPECT_FALSE(db->isLoaded("b.txt"));
    EXPECT_EQ(destroyed, 1) << "the unused entry went at once";
    EXPECT_EQ(held.count, cell);
    // The handle's cell pointer is unchanged and still reads 2.
    EXPECT_EQ(*cell, 2) << "holder and the handle, in the moved entry";

    ASSERT_TRUE(db->load("a.txt", handler, fresh, 0, missing));
    EXPECT_NE(fresh.object, held.object);
    // The third handler call comes from reading a.txt again, because the moved entry no longer
    // answers to that name.
    EXPECT_EQ(handler.calls, 3);
    held.reset();
    // Releasing held leaves the moved entry with only its holder, so only the next purge destroys
    // it. The fresh a.txt stays cached.
    EXPECT_EQ(destroyed, 1) << "the moved entry's holder still keeps it";
    db->purgeUnused();
    EXPECT_EQ(destroyed, 2);
    EXPECT_TRUE(db->isLoaded("a.txt"));
}

TEST_P(DatabaseCache, TextLoadsThroughTheDatabase) {
    auto db = make({{"main.demo", "version 3\r\n"}});
    RZDataHandler_Text handler;
    RZSmartPointerTyped<char> text;
    std::string missing;
    ASSERT_TRUE(db->load("main.demo", handler, text, 0, missing));
    // The text handler's terminator lets the object be read as a C string. getSize reports the 11
    // stored bytes, CR and LF included.
    EXPECT_STREQ(text.object, "version 3\r\n");
    EXPECT_EQ(db->getSize("main.demo"), 11);
}

// Every test runs against loose files, a plain archive and a gzip archive, and each run is named
// after its kind.
INSTANTIATE_TEST_SUITE_P(Both, DatabaseCache,
                         testing::Values(DatabaseKind::Filesystem, DatabaseKind::Packed,
                                         DatabaseKind::PackedGzip),
                         [](const testing::TestParamInfo<DatabaseKind>& info) {
                             return kindName(info.param);
                         });

} // namespace
