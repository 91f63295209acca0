#pragma once

#include <QByteArray>
#include <QString>

namespace lunveris::demo {

struct DemoEdition;
struct DemoWork;

/// The cover of an edition as a PNG: its title over a motif of its work, in colours of that work, so that
/// the editions of one work look alike and the works differ. Draws text, so a QGuiApplication must exist
/// (the vendor runs one on the offscreen platform); an IoError when the picture cannot be encoded.
QByteArray demoCoverPng(const DemoWork &work, const DemoEdition &edition);

/// A figure of work as a PNG: a scene around the work's motif, varied by figureId (time of day, where
/// things stand), the same in every language of the work. An IoError when it cannot be encoded.
QByteArray demoFigurePng(const DemoWork &work, const QString &figureId);

} // namespace lunveris::demo
