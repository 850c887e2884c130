/*
 * Checks the text and raw data handlers on their own, without a database. The text handler's load
 * sizes its buffer from the input length and NUL-terminates the copy, and its save returns the
 * text without that terminator. The raw handler copies its input and records the copy in its
 * public buffer fields. Each load or save returns an array through a void*, which the tests adopt
 * into unique_ptr<char[]> so that it is released with delete[].
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "resources/rz_data_handler.h"

namespace {

// One parameter row: an input length, and the buffer size that bufferSizeFor is expected to return
// for it.
struct TextCase {
    int32_t inputSize;
    int64_t bufferSize;
};

class TextHandlerSizes : public testing::TestWithParam<TextCase> {};

// The buffer is at least 64 KiB, otherwise twice the input, and the text is
// NUL-terminated right after the input.
TEST_P(TextHandlerSizes, BufferSizeAndTerminator) {
    const TextCase& c = GetParam();
    EXPECT_EQ(RZDataHandler_Text::bufferSizeFor(c.inputSize), c.bufferSize);
    std::vector<char> input(static_cast<size_t>(c.inputSize), 'q');
    RZDataHandler_Text handler;
    void* object = nullptr;
    std::string error;
    ASSERT_TRUE(handler.load(input.data(), c.inputSize, object, error));
    // From here the test owns the loaded buffer, and delete[] matches the char array the handler
    // is expected to return.
    std::unique_ptr<char[]> text(static_cast<char*>(object));
    // The terminator sits at index inputSize. For example, 10 input bytes put the '\0' at index 10
    // of a 65536-byte buffer.
    EXPECT_EQ(text[static_cast<size_t>(c.inputSize)], '\0');
    if (c.inputSize > 0) {
        EXPECT_EQ(text[static_cast<size_t>(c.inputSize) - 1], 'q');
    }
    // The last byte of the buffer is addressable (AddressSanitizer checks).
    text[static_cast<size_t>(c.bufferSize) - 1] = 'z';
}

// The rows cover empty input and the 64 KiB floor, where both 10 and 65535 get 65536. They also
// cover the first size where doubling takes over (65536 gives 131072) and a size that is not a
// power of two (100000 gives 200000).
INSTANTIATE_TEST_SUITE_P(Sizes, TextHandlerSizes,
                         testing::Values(TextCase{0, 65536}, TextCase{10, 65536}, TextCase{65535, 65536},
                                         TextCase{65536, 131072}, TextCase{100000, 200000}));

TEST(TextHandler, SaveGivesTheTextWithoutItsTerminator) {
    RZDataHandler_Text handler;
    char text[] = "hello";
    void* data = nullptr;
    int32_t size = -1;
    // The size argument is 0, yet size comes back as 5, so the length comes from the terminator
    // and not from that argument.
    ASSERT_TRUE(handler.save(text, 0, data, size, nullptr));
    std::unique_ptr<char[]> owned(static_cast<char*>(data));
    EXPECT_EQ(size, 5);
    EXPECT_EQ(std::string(owned.get(), 5), "hello");
    EXPECT_FALSE(handler.reserved2());
}

TEST(RawHandler, CopiesAndRecordsTheBuffer) {
    const char input[] = {1, 0, 2, 3};
    RZDataHandler_Raw handler;
    void* object = nullptr;
    std::string error;
    ASSERT_TRUE(handler.load(input, 4, object, error));
    std::unique_ptr<char[]> copy(static_cast<char*>(object));
    // The object must be a copy, not the caller's pointer. The zero byte inside the input shows
    // that the copy goes by length and not by C-string rules.
    EXPECT_NE(copy.get(), input);
    EXPECT_EQ(std::memcmp(copy.get(), input, 4), 0);
    // The handler keeps its last loaded buffer and size in public fields, and buffer points at the
    // same array it handed out.
    EXPECT_EQ(handler.buffer, copy.get());
    EXPECT_EQ(handler.bufferSize, 4);

    void* saved = nullptr;
    int32_t savedSize = 0;
    // Saving with size 3 copies only the first three bytes: 1, 0 and 2.
    ASSERT_TRUE(handler.save(copy.get(), 3, saved, savedSize, nullptr));
    std::unique_ptr<char[]> savedOwned(static_cast<char*>(saved));
    EXPECT_EQ(savedSize, 3);
    EXPECT_EQ(std::memcmp(savedOwned.get(), input, 3), 0);
}

} // namespace
