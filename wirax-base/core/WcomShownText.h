#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text as a printed line may show it: bytes a terminal would act on escaped, so that the text
// never splits its line, never forges a line of its own and never reaches the terminal as
// controls; and text from outside the program (a service's answer, a word of the command
// line) bounded as well. Stateless; every operation may be called from any thread.
class WcomShownText {
public:
    // The text with C0 controls and DEL written as \n, \r, \t, \e or \xHH, and bytes that are
    // C1 controls or not well-formed UTF-8 as \xHH; other text, UTF-8 included, is unchanged.
    static std::string escapeControls(std::string_view text);

    // A word escaped as by escapeControls, and cut at kMaxShownWordBytes when longer, with the
    // marker "...(<n> bytes)" naming its whole length; only what can be shown is read (held
    // values masked first, each whole). Ordinary words are unchanged.
    static std::string shownWord(std::string_view word);
    static constexpr size_t kMaxShownWordBytes = 256;

    // Text that came from a service (an answer's body, an error page, a header it sent) as a
    // line may quote it: escaped as by escapeControls, each word (a run of bytes between
    // spaces) longer than kMaxEchoedWordBytes cut as by shownWord, and the whole of it cut so
    // that it holds at most kMaxServiceTextBytes bytes, the marker "...(<n> bytes)" included,
    // however its words are spaced. The word bound lies above the longest word shownWord
    // gives, so a word cut already is left as it is; a text bounded already is unchanged.
    // Only as much of the text is read as the line can show (its held values masked, each
    // read whole), so a line costs the same whatever the text's length: the last word read,
    // when the text goes on, is taken to run to the text's end, and a marker names the bytes
    // shown and those not read.
    // The program's own words in a line (a URL or path it names, a class, a code) are not
    // passed here: they are escaped only, and print whole.
    static std::string serviceText(std::string_view text);
    // A service's text as serviceText shows it, with what it shows masked by name as
    // WcomSecretMask::maskAnswer masks an answer, then given to `escaped` when there is one
    // (a client that escapes its fields its own way). Every answer a line quotes goes through
    // here, so that it is bounded before any of that work is done on it.
    static std::string serviceAnswer(std::string_view text, std::string (*escaped)(std::string_view) = nullptr);
    // A service's text that comes percent-encoded (a '+' is a blank), shown decoded as
    // serviceAnswer shows a text. Only its first part is decoded: as far as the line can
    // show, and past that as far as a held value that begins there may be spelled, so that it
    // is masked whole; never cut inside an escape or a character. The text ends at a zero
    // byte ("%00"), as a C string of it does. The marker counts what was not decoded as the
    // service sent it. False, leaving `shown` as it was, on a '%' without two hex digits in
    // the part decoded; what lies past it is not looked at.
    static bool percentEncodedServiceAnswer(std::string_view encoded, std::string& shown);
    // The same for a text that comes in Base64 (a header that carries an error), given to
    // `escaped` as serviceAnswer does. False, leaving `shown` as it was, when the part decoded
    // is no Base64 or holds nothing.
    static bool base64EncodedServiceAnswer(std::string_view encoded, std::string (*escaped)(std::string_view),
                                           std::string& shown);
    static constexpr size_t kMaxEchoedWordBytes = 4 * kMaxShownWordBytes + 32;
    static constexpr size_t kMaxServiceTextBytes = 4 * kMaxEchoedWordBytes;
};
