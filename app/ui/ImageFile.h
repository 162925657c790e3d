#pragma once

#include <QImage>
#include <QString>

// Reads a picture in the format its file name says, without asking every image plug-in first.
// Qt otherwise loads all of them (with their libraries, over a megabyte) for a single PNG, in
// case one of them claims PNG for itself.
QImage readImageFile(const QString& path);
