// The MouseMove handlers of the four buttons that explain themselves in the status panel.
#include "app/form1.h"

#include "app/help_texts.h"

void Form1::cmdEdit_MouseMove()
{
    showHelpText(*Picture1, HelpButton::Edit);
}

void Form1::cmdSearch_MouseMove()
{
    showHelpText(*Picture1, HelpButton::Search);
}

void Form1::Command2_MouseMove()
{
    showHelpText(*Picture1, HelpButton::Add);
}

void Form1::Command3_MouseMove()
{
    showHelpText(*Picture1, HelpButton::Delete);
}
