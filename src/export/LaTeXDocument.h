#pragma once
// Makes the engine's LaTeX a document that compiles as it stands. The engine writes no
// preamble: a document brings its own through "LaTeX Input" metadata. One that names none is
// wrapped in a minimal standard preamble: the document class of its LaTeX mode (article,
// memoir or beamer), the packages its LaTeX uses, its title, and \begin{document}.

#include <QString>

namespace LaTeXDocument {

// The file for the engine's LaTeX of the Markdown source: the LaTeX unchanged when the source
// names "latex input" files, else wrapped in the preamble.
QString standalone(const QString& latex, const QString& markdownSource);

// The packages the LaTeX uses, in the order they are loaded.
QStringList packagesUsedBy(const QString& latex);

} // namespace LaTeXDocument
