/*
 * Stands in for a real editor by turning most calls into one line each, appended to a single
 * public list, so the order between different kinds of call is kept. Tests steer it through the
 * public flags and hooks, then read the list whole or filtered by its first word. Drawing, cursor
 * updates and the reserved query leave no line.
 */
#pragma once
// IEditor for tests: records every call as a line of text ("down 3,4 k1 d0
// p1", "move 5,6 k1 p0.5", "up 5,6 k0", "key 65 s0 c1", "timer", "mods 4",
// "moveby 1,0", "begin", "end 1"), and can throw from the mouse calls.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/com_object.h"
#include "core/interfaces/editor.h"

namespace mosaro::test {

class RecordingEditor : public CComObject<IEditor> {
 public:
  void BeginEdit(IMovieViewSite* site) override {
    // Kept as a plain pointer without AddRef, so it is only borrowed; EndEdit sets it back to
    // null.
    view = site;
    calls.push_back("begin");
  }
  void EndEdit(std::int16_t cancel) override {
    view = nullptr;
    calls.push_back("end " + std::to_string(cancel));
  }
  std::int16_t OnSetCursor(void*, std::int32_t, std::int32_t, IntPoint p, double) override {
    calls.push_back("cursor " + Point(p));
    return 1;
  }
  void UpdateCursor(IntPoint, bool) override {}
  void OnButtonDown(IntPoint p, std::uint16_t keys, std::int16_t dbl, double pressure) override {
    calls.push_back("down " + Point(p) + " k" + std::to_string(keys) + " d" + std::to_string(dbl) + " p" +
                    Number(pressure));
    // The line is already recorded when the hook runs, and the hook runs before the throw, so a
    // test sees both even when the call fails.
    if (on_down) on_down();
    if (throw_on_mouse) throw std::runtime_error("editor failed");
  }
  void OnMouseMove(IntPoint p, std::uint16_t keys, double pressure) override {
    calls.push_back("move " + Point(p) + " k" + std::to_string(keys) + " p" + Number(pressure));
    if (throw_on_mouse) throw std::runtime_error("editor failed");
  }
  void OnButtonUp(IntPoint p, std::uint16_t keys) override {
    calls.push_back("up " + Point(p) + " k" + std::to_string(keys));
    if (on_up) on_up();
  }
  std::int16_t OnKey(std::uint16_t key, bool shift, bool ctrl) override {
    calls.push_back("key " + std::to_string(key) + " s" + std::to_string(shift) + " c" + std::to_string(ctrl));
    return handle_keys ? 1 : 0;
  }
  std::int16_t Reserved() override { return 0; }
  void Draw(ui::DeviceContext&) override {}
  void OnTimer() override { calls.push_back("timer"); }
  void SetModifierKeys(std::uint16_t modifiers) override { calls.push_back("mods " + std::to_string(modifiers)); }
  void MoveBy(const RealPoint& d) override { calls.push_back("moveby " + Number(d.x) + "," + Number(d.y)); }

  // The calls of one kind ("move"), in order.
  std::vector<std::string> Calls(const std::string& kind) const {
    std::vector<std::string> out;
    for (const std::string& c : calls) {
      // The added space makes the kind match a whole first word: "move" finds "move 5,6 k1 p0.5"
      // but not "moveby 1,0". The equality test catches lines without arguments, such as "timer".
      if (c.rfind(kind + " ", 0) == 0 || c == kind) out.push_back(c);
    }
    return out;
  }

  std::vector<std::string> calls;
  IMovieViewSite* view = nullptr;
  bool throw_on_mouse = false;
  bool handle_keys = false;
  std::function<void()> on_down;
  std::function<void()> on_up;

 private:
  static std::string Point(IntPoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
  static std::string Number(double v) {
    std::string s = std::to_string(v);
    // std::to_string gives six decimals, so 0.5 arrives as "0.500000" and leaves as "0.5". 10.0 is
    // cut to "10." and then loses its point below; the point keeps the zero of the 10 from being
    // trimmed.
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }
};

}  // namespace mosaro::test
