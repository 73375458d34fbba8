#pragma once
// One fuzz input read as a server's reply, shared by the libFuzzer targets and the test that
// replays the inputs the fuzzers once found. A reader either gives a value or refuses the bytes
// with its own error; a crash, a sanitizer report, any other exception, or a value that does not
// write back as it was read is a fault.
//
// XML-RPC: the input is the reply document, read as the XML-RPC client reads it; a value it gives
// is written again and read back, and must write the same the second time.
//
// Thrift: the first byte picks the note-store or user-store call whose reply the rest is, the
// second byte how it is read (bit 0: the transport tells how many bytes it holds; bit 1: strict
// reading of the message header; bit 2: a message size limit). A record it gives that the writer
// takes is written, read back, and must write the same the second time.

#include <cstddef>
#include <cstdint>

namespace replyfuzz {

enum class Outcome { Read, Refused, Fault };

Outcome readXMLRPC(const std::uint8_t* data, std::size_t size);
Outcome readThrift(const std::uint8_t* data, std::size_t size);

// The number of calls the Thrift input's first byte picks from (modulo).
std::size_t thriftCallCount();

} // namespace replyfuzz
