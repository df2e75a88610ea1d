// Input into an edit field as a user gives it: with the mouse and the keyboard, or from the clipboard.
#pragma once

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include "vcl/TEdit.h"

// Replaces the field's text: click into it, select all, delete, type.
inline void typeInto(vcl::TEdit& edit, const QString& text) {
    QWidget& widget = edit.widget();
    QTest::mouseClick(&widget, Qt::LeftButton);
    QTest::keyClick(&widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&widget, Qt::Key_Delete);
    // Qt Test maps only ASCII to keys; any other character goes as the text of a key (QTemporaryDir names its
    // folders after the application, "Зельдавин").
    for (const QChar character : text) {
        if (character.unicode() < 0x80) {
            QTest::keyClick(&widget, static_cast<char>(character.unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Click, &widget, Qt::Key_unknown, QString(character), Qt::NoModifier);
        }
    }
}

// Replaces the field's text with one from the clipboard: click into it, select all, paste.
inline void pasteInto(vcl::TEdit& edit, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    QWidget& widget = edit.widget();
    QTest::mouseClick(&widget, Qt::LeftButton);
    QTest::keyClick(&widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&widget, Qt::Key_V, Qt::ControlModifier);
}
