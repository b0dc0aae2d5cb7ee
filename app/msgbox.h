#pragma once

// The program's message box: the text, an OK button only, no icon, and the application
// title as its caption. It blocks the caller until closed, as exec() does.
//
// Tests route messages elsewhere with setMessageSink(); the real box is then not shown.
// Questions go the same way through setQuestionSink().

#include "apptitle.h"

#include <QString>
#include <functional>

void MsgBox(const QString &text);

using MessageSink = std::function<void(const QString &text)>;
// Replaces where MsgBox sends its text; an empty sink restores the real box. Returns the
// sink that was in place.
MessageSink setMessageSink(MessageSink sink);

// A question with Yes and No, Yes the default, no icon, the application title as its
// caption; true for Yes. Closing the box is No.
bool MsgBoxYesNo(const QString &text);

using QuestionSink = std::function<bool(const QString &text)>;
// Replaces where MsgBoxYesNo sends its question; an empty sink restores the real box.
// Returns the sink that was in place.
QuestionSink setQuestionSink(QuestionSink sink);
