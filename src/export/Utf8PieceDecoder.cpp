#include "export/Utf8PieceDecoder.h"

namespace {

// How many bytes at the end of text begin a character that they do not complete. Cut there,
// the bytes before end where a decoder reading the whole text is between two characters: it
// never reads more bytes for a character than its first byte announces.
qsizetype unfinishedTail(QByteArrayView text)
{
    for (qsizetype back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue;  // a continuation byte: the character starts further back
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

} // namespace

void Utf8PieceDecoder::add(QByteArrayView piece)
{
    if (!m_carried.isEmpty()) {
        // The character left over takes the first bytes of this piece.
        qsizetype taken = 0;
        while (taken < piece.size() && unfinishedTail(m_carried) > 0)
            m_carried.append(piece[taken++]);
        piece = piece.sliced(taken);
        if (unfinishedTail(m_carried) > 0)
            return;
        m_text += m_decoder.decode(m_carried);
        m_carried.clear();
    }
    const qsizetype whole = piece.size() - unfinishedTail(piece);
    m_text += m_decoder.decode(piece.first(whole));
    m_carried = piece.sliced(whole).toByteArray();
}

bool Utf8PieceDecoder::finish(QString& text)
{
    if (!m_carried.isEmpty())
        m_text += m_decoder.decode(m_carried);
    m_carried.clear();
    text = std::move(m_text);
    m_text.clear();
    return !m_decoder.hasError();
}
