// The scanner must read exactly what formatted stream input reads: recordings
// were written for readers built on streams, and one number taken
// differently shifts every later field.
#include "physics/baked_scanner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads the text as a given sequence of ints ('i') and floats ('f') with
// both readers; every value and the point of the first failure must agree.
void expectSameAsStream(const std::string& text, const std::string& kinds) {
    std::istringstream stream(text);
    dp::BakedScanner scanner(text);
    for (size_t n = 0; n < kinds.size(); ++n) {
        if (kinds[n] == 'i') {
            int32_t expected = 0, actual = 0;
            const bool streamOk = static_cast<bool>(stream >> expected);
            const bool scannerOk = scanner.readInt(actual);
            ASSERT_EQ(streamOk, scannerOk) << "text \"" << text << "\" read " << n;
            if (!streamOk)
                return;
            ASSERT_EQ(expected, actual) << "text \"" << text << "\" read " << n;
        } else {
            float expected = 0, actual = 0;
            const bool streamOk = static_cast<bool>(stream >> expected);
            const bool scannerOk = scanner.readFloat(actual);
            ASSERT_EQ(streamOk, scannerOk) << "text \"" << text << "\" read " << n;
            if (!streamOk)
                return;
            ASSERT_EQ(0, std::memcmp(&expected, &actual, sizeof expected)) << "text \"" << text << "\" read " << n
                                                                        << ": " << expected << " vs " << actual;
        }
    }
}

TEST(BakedScanner, ReadsAsStreamInputOnHandPickedTexts) {
    const struct {
        const char* text;
        const char* kinds;
    } cases[] = {
        {"3.5 2", "iff"},          // an int stops at '.', the rest is a float
        {"+1 -2 +3.5 -0", "iiff"},  // signs
        {"2147483647 -2147483648", "ii"},
        {"2147483648", "i"},  // beyond int32
        {"-2147483649", "i"},
        {"1e3 1E-3 .5 5. -.5e+2", "fffff"},
        {"nan", "f"},
        {"inf", "f"},
        {"-infinity", "f"},
        {"0x10", "ff"},  // reads 0, then 'x' fails
        {"0x10", "ii"},
        {"1e39", "f"},   // overflow
        {"-1e39", "f"},
        {"3.4028235e38 3.4028236e38", "ff"},
        {"1e-40 1e-46 -1e-50 1e-99999999999 8e-46 7e-46", "ffffff"},  // underflow rounds
        {"0e999999999999", "f"},
        {"0.000000000000000000000000000000000000000000000000001e50", "f"},
        {"100000000000000000000000000000000000000000000000000e-40", "f"},
        {"1e", "f"},
        {"1e+", "f"},
        {"1e+5e3", "ff"},
        {"1.2.3", "ff"},
        {"..5", "f"},
        {"-", "f"},
        {"+", "i"},
        {"+-5", "i"},
        {"e5", "f"},
        {"\t\r\n\v\f 7", "i"},
        {"7\r\n8", "ii"},
        {"", "i"},
        {"", "f"},
        {"12abc", "ii"},
        {"0001.2500", "f"},
        {"-0.0", "f"},
        {"1.00000001 16777217 0.1", "fff"},
        {"123456789012345678901234567890e-10", "f"},
    };
    for (const auto& c : cases)
        expectSameAsStream(c.text, c.kinds);
}

TEST(BakedScanner, ReadsAsStreamInputOnRandomTexts) {
    // Texts over the characters that matter to number syntax.
    const std::string alphabet = "0123456789+-.eE \n\txn";
    std::mt19937 random(21);
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        const size_t length = random() % 24;
        for (size_t i = 0; i < length; ++i)
            text += alphabet[random() % alphabet.size()];
        std::string kinds;
        for (int i = 0; i < 8; ++i)
            kinds += random() % 2 ? 'i' : 'f';
        expectSameAsStream(text, kinds);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

} // namespace
