#pragma once

// Standard Base64 (alphabet A-Z a-z 0-9 + /, pad '=') over caller-provided buffers.
// Stateless; any thread.
class WcomBase64Util {
public:
    // Characters needed to encode n bytes, plus one for a terminating zero byte.
    static int base64EncodeMaxLength(int n);
    // Writes the encoding of n bytes to out and returns the number of characters written
    // (a multiple of 4); writes no terminating zero.
    static int base64Encode(const unsigned char* data, int n, char* out);
    // Decodes n characters of text into out, which holds `capacity` bytes (0: no limit), and
    // writes a zero byte after the data. Decoding ends at the first group holding a pad.
    // Returns the number of decoded bytes, or -1 for a null text, -2 for malformed text,
    // -3 when the decoded bytes and the zero byte do not fit. On -2 and -3 the first output
    // byte is zero.
    static int base64Decode(unsigned char* out, const char* text, int n, int capacity);
};
