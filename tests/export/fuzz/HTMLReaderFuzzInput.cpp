#include "HTMLReaderFuzzInput.h"

#include "export/HTMLRichTextReader.h"

#include <QGuiApplication>

namespace htmlreaderfuzz {

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "html_reader_fuzzer";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

std::size_t readHTML(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    HTMLRichTextReader reader(HTMLRichTextReader::defaultBaseFont());
    reader.setReadsNotesAsFootnotes(data[0] & 1);
    const QString page = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    return std::size_t(reader.read(page).length());
}

} // namespace htmlreaderfuzz
