/*
 * Lays a private copy of the text out at the printable width, cuts its laid-out height into pages
 * that end between lines, and paints each page onto the printer. pageStarts and runOperation both
 * call layOut before pageTops, because pageTops reads the layout manager's used height and line
 * rectangles and needs them laid out at the width in use. runOperation works the pages out again
 * from the printer's own paper, since the print panel may have changed it.
 */
#include "app/document/DocumentPrintOperation.h"

#include "platform/Localization.h"

#include <QPainter>
#include <QPrintDialog>

using platform::Range;

DocumentPrintOperation::DocumentPrintOperation(const AttributedString& text, const PrintInfo& info)
    : m_info(info), m_storage(text)
{
    // The layout manager reads the operation's own storage, and the destructor detaches it again.
    m_layoutManager.setTextStorage(&m_storage);
}

DocumentPrintOperation::~DocumentPrintOperation()
{
    m_layoutManager.setTextStorage(nullptr);
}

void DocumentPrintOperation::layOut(double width)
{
    // A width of at least one point still lays text out when the margins leave no room.
    m_layoutManager.setContainerWidth(std::max(1.0, width));
    m_layoutManager.ensureLayoutForCharacterRange(Range(0, m_storage.length()));
}

QList<double> DocumentPrintOperation::pageTops(double pageHeight)
{
    // The first page always starts at zero, so empty text still prints one page.
    QList<double> tops{0};
    const double total = m_layoutManager.usedHeight();
    double top = 0;
    // Example, with no line cut: used height 1000 and page height 400 give tops 0, 400 and 800,
    // then 800 + 400 is not below 1000 and the loop stops with three pages.
    while (top + pageHeight < total) {
        double bottom = top + pageHeight;
        // The page ends above the line that would be cut, unless that line starts the page.
        const qsizetype index = m_layoutManager.characterIndexForPoint(QPointF(1, bottom - 0.5));
        const QRectF line = m_layoutManager.lineFragmentRectForCharacterAtIndex(index);
        // The second test keeps a line taller than the page from ending it at its own top, so top
        // always moves down and the loop ends; the 0.01 margins absorb rounding.
        if (line.bottom() > bottom + 0.01 && line.top() > top + 0.01)
            bottom = line.top();
        top = bottom;
        tops.append(top);
    }
    return tops;
}

QList<qsizetype> DocumentPrintOperation::pageStarts()
{
    const double width = m_info.paperSize.width() - m_info.margins.left() - m_info.margins.right();
    const double height = m_info.paperSize.height() - m_info.margins.top() - m_info.margins.bottom();
    layOut(width);
    QList<qsizetype> starts;
    for (double top : pageTops(std::max(1.0, height)))
        starts.append(m_layoutManager.characterIndexForPoint(QPointF(1, top + 0.5)));
    return starts;
}

bool DocumentPrintOperation::runOperation(QPrinter& printer, QWidget* parent, platform::Error* error)
{
    printer.setPageOrientation(m_info.orientation);
    printer.setPageSize(QPageSize(m_info.paperSize, QPageSize::Point));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    if (m_showsPrintPanel) {
        QPrintDialog dialog(&printer, parent);
        QAbstractPrintDialog::PrintDialogOptions options = dialog.options();
        dialog.setOptions(options);
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    // The panel may have changed the paper: the layout follows the printer's page.
    const QSizeF paper = printer.pageLayout().fullRect(QPageLayout::Point).size();
    const QMarginsF margins = m_info.margins;
    const double width = paper.width() - margins.left() - margins.right();
    const double height = paper.height() - margins.top() - margins.bottom();
    layOut(width);
    const QList<double> tops = pageTops(std::max(1.0, height));

    auto fail = [error] {
        if (error)
            *error = platform::Error::withDescription(platform::CocoaErrorDomain, 512,
                                                      platform::localized("The document could not be printed."));
        return false;
    };
    QPainter painter;
    if (!painter.begin(&printer))
        return fail();
    // Points to device pixels.
    const double scale = printer.resolution() / 72.0;
    painter.scale(scale, scale);
    LayoutDrawContext context;
    context.selectedRange = Range(0, 0);
    for (qsizetype page = 0; page < tops.size(); ++page) {
        if (page > 0)
            printer.newPage();
        const double top = tops.at(page);
        // The last page ends at the bottom of the laid-out text.
        const double bottom = page + 1 < tops.size() ? tops.at(page + 1) : m_layoutManager.usedHeight();
        painter.save();
        painter.setClipRect(QRectF(margins.left(), margins.top(), width, bottom - top));
        // The clip keeps the next page's lines out of this one; the origin moves up by top, so
        // layout height 400 with a top margin of 36 lands at 36.
        m_layoutManager.drawText(painter, QRectF(0, top, width, bottom - top),
                                 QPointF(margins.left(), margins.top() - top), context);
        painter.restore();
    }
    // A printer or file that refuses the finished pages is a failure too, never a printout.
    return painter.end() ? true : fail();
}
