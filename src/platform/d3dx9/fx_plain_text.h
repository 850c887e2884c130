#pragma once
// Most effect files use no preprocessor feature at all. For those, running
// glslang's preprocessor costs more than the rest of the front end and
// gives back the same tokens on the same lines, only without comments and
// with other spacing. This recognises such text and blanks its comments
// itself.

#include <string>

namespace dp::fx {

// True, with `out` the text with every comment replaced by spaces (line
// breaks kept, and ending after the last token's line as the
// preprocessor's output does), when the preprocessor would change nothing else: no
// directive or line continuation, no name it defines (__LINE__, GL_...),
// no number it would respell or refuse, no character or string it would
// treat specially. False leaves `out` unspecified: the text needs the
// preprocessor.
bool blankCommentsOfPlainText(const std::string& source, std::string& out);

} // namespace dp::fx
