#pragma once
// One fuzz input read by the RTF or the Word reader, shared by the libFuzzer targets and the
// test that replays the inputs the fuzzers once found. A reader either returns text or refuses
// the bytes with a corrupt-file error; anything else is a fault.
//
// Word input: the first byte's lowest bit set means the rest is the archive itself. Otherwise
// the rest holds the parts word/document.xml, word/styles.xml, word/numbering.xml and
// word/_rels/document.xml.rels, separated by NUL bytes (later ones may be missing), and the
// archive is made from them with the package's content types and relationships.

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace readerfuzz {

enum class Outcome { Read, Refused, Fault };

Outcome readRTF(const std::uint8_t* data, std::size_t size);
Outcome readDOCX(const std::uint8_t* data, std::size_t size);

// The archive readDOCX reads for the input (empty when libzip cannot make it).
QByteArray docxArchive(const std::uint8_t* data, std::size_t size);

// The readers need a Qt application (fonts); made once, on the offscreen platform.
void ensureApplication();

} // namespace readerfuzz
