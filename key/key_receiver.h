// Turns the byte stream from the key into reply lines and records what each line says.
#pragma once
#include <cstdint>

struct KeyConnection;

// Feeds one received block into the connection's line assembly. Never blocks or sends.
// Always -1 (nobody reads the result).
int KeyReceive(const char *bytes, int length, KeyConnection *connection);

// Hexadecimal text to a value: 0, or -1 at a bad character (the value then holds the digits
// read so far shifted by one more position) or a missing argument.
int HexParse(const char *text, uint32_t *value);

// Challenge line ("[ " and up to 128 digits) to the challenge word and seed: 0, or -1 when the
// line is not a challenge (outputs unchanged).
int ParseChallenge(const char *line, uint32_t *challengeWord, uint32_t *challengeSeed);
