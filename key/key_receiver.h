// Turns the byte stream from the key into reply lines and records what each line says.
#pragma once
#include <cstdint>

struct KeyConnection;

// Feeds one received block into the connection's line assembly. Never blocks or sends.
// Always -1 (nobody reads the result).
int KeyReceive(const char *bytes, int length, KeyConnection *connection);
