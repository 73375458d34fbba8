#pragma once
// Fresh UUIDs as text, for values that must never repeat (OAuth nonces).

#include <QString>

// A newly generated random UUID: 36 characters, upper-case hexadecimal groups of 8, 4, 4, 4 and
// 12 joined by "-".
QString new_uuid_string();
