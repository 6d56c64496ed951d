// Base64 as MIME defines it: three bytes to four characters of the alphabet
// A-Z a-z 0-9 + /, the last group filled with "=".
#pragma once

#include <cstddef>

// The encoded length of `count` bytes, without the terminating NUL.
constexpr std::size_t HTUU_encodedLength(std::size_t count) { return (count + 2) / 3 * 4; }

// Encodes `count` bytes into `output`, which holds HTUU_encodedLength(count) + 1
// characters; the text ends with a NUL. Returns its length.
int HTUU_encode(const unsigned char* bytes, std::size_t count, char* output);

// Decodes `coded` up to the first character outside the alphabet (a "=" ends
// it too) into at most `capacity` bytes of `output`; returns the bytes written.
int HTUU_decode(const char* coded, unsigned char* output, int capacity);
