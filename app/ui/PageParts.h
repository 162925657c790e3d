#pragma once

#include <QString>

class QColor;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The building blocks every page of the home screen shares.
namespace PageParts {
// A page that scrolls vertically; its column is returned through `column`.
QScrollArea* scrollingPage(const QString& heading, QWidget* parent, QVBoxLayout*& column);
// A rounded panel with a title; its content goes into the returned layout.
QWidget* card(const QString& title, QWidget* parent, QVBoxLayout*& content);
QLabel* wrappedText(const QString& text, QWidget* parent);
QLabel* errorText(const char* objectName, QWidget* parent);
// A button with an object name and a role for the style sheet ("success", "danger", "flat").
QPushButton* button(const QString& text, const char* objectName, QWidget* parent, const char* role = nullptr);
// The title line of a dialog: an icon in `iconColor`, a gap, and the title (object name
// "dialogTitle"), wrapping when long.
QHBoxLayout* dialogTitle(const QString& icon, const QColor& iconColor, const QString& title, QWidget* dialog);
QPushButton* iconButton(const QString& icon, const QString& accessibleName, const char* objectName, QWidget* parent);
} // namespace PageParts
