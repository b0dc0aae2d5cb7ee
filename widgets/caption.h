#pragma once

// Captions of buttons and frames are written as the toolkit takes them: "&&" stands for one
// "&", and since no caption has a keyboard mnemonic, no single "&" occurs.

#include <QString>

inline QString ShownCaption(QString caption)
{
    caption.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return caption;
}
