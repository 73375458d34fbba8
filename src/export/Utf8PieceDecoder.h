#pragma once
// Decodes UTF-8 that comes in pieces which may end inside a character: the last bytes of
// such a piece wait for the next one, so the pieces together decode to the text, and report
// an error, exactly as the whole text decoded at once would.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

class Utf8PieceDecoder {
public:
    void add(QByteArrayView piece);
    // The text of all pieces; false when they are not UTF-8 (a character left unfinished at
    // the end included).
    bool finish(QString& text);

private:
    QStringDecoder m_decoder { QStringDecoder::Utf8, QStringDecoder::Flag::Stateless };
    QString m_text;
    QByteArray m_carried;
};
