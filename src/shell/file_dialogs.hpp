#pragma once
// "plugin:dialog|open" and "plugin:dialog|save": the desktop's file dialogs.
#include "shell/responder.hpp"
#include "thelib/json_fwd.hpp"

namespace shell {

class Shell;

// Shows the dialog over the shell's window and answers, once it is closed,
// the chosen path (a list of paths when several may be chosen), or null when
// cancelled. In test mode BW_TEST_DIALOG_ANSWERS may answer instead.
void open_file_dialog(Shell& shell, const thelib::Json& args, Responder& respond, bool save);

}  // namespace shell
