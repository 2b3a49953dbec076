#include "app/core/tray_menu.h"

#include "app/core/resource_ids.h"
#include "contracts/shown_text.h"

namespace velmora::app {

int MaxVibrateForPrograms() { return VIBRATE_MENU_PROGRAMS; }

namespace {

// A program's label is its session's own name or its file's: another
// program's words, shown escaped and cut as every outside name is.
std::wstring MenuLabel(const std::wstring& label) {
  return contracts::ShownText(std::wstring_view(label), contracts::ShownAs::Plain, kMenuLabelChars);
}

}  // namespace

VibrateForMenu BuildVibrateForMenu(const std::vector<engine::AudioSession>& sessions,
                                   const engine::VibrateFor& choice, const engine::WindowsVersion& version,
                                   uint32_t ownProcessId) {
  VibrateForMenu m;
  m.programsOffered = engine::ProcessLoopbackAvailable(version);
  // Where programs cannot be recorded alone a stored choice acts as "All sound".
  m.all = {ID_VIBRATE_ALL, L"", !m.programsOffered || choice.kind == engine::ProgramsKind::All};
  if (!m.programsOffered) return m;
  const std::vector<engine::ProgramEntry> entries = engine::ProgramsPlaying(sessions, choice, ownProcessId);
  for (const engine::ProgramEntry& e : entries) {
    const int i = static_cast<int>(m.programs.size());
    if (i == MaxVibrateForPrograms()) break;
    m.programs.push_back(e.program);
    const std::wstring label = MenuLabel(e.label);
    m.only.push_back({ID_VIBRATE_ONLY_FIRST + i, label, engine::Names(choice, engine::ProgramsKind::Only, e.program)});
    m.except.push_back(
        {ID_VIBRATE_EXCEPT_FIRST + i, label, engine::Names(choice, engine::ProgramsKind::Except, e.program)});
  }
  return m;
}

bool ChoiceAfterCommand(const VibrateForMenu& menu, int command, engine::VibrateFor& choice) {
  if (command == ID_VIBRATE_ALL) {
    choice = engine::VibrateFor{};
    return true;
  }
  const int n = static_cast<int>(menu.programs.size());
  if (command >= ID_VIBRATE_ONLY_FIRST && command < ID_VIBRATE_ONLY_FIRST + n) {
    choice = engine::ToggleProgram(choice, menu.programs[command - ID_VIBRATE_ONLY_FIRST]);
    return true;
  }
  if (command >= ID_VIBRATE_EXCEPT_FIRST && command < ID_VIBRATE_EXCEPT_FIRST + n) {
    choice = engine::ToggleExcluded(choice, menu.programs[command - ID_VIBRATE_EXCEPT_FIRST]);
    return true;
  }
  return false;
}

}  // namespace velmora::app
