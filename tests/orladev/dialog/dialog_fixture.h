// Dialogs on the headless 80x25 machine: a scripted user (keys and mouse in
// text cells), the virtual clock, and the dialog library's globals back at
// their start-up values.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "../window/screen_fixture.h"
#include "host/frontend/headless.h"
#include "host/frontend/keymap.h"
#include "orladev/dialog/alert.h"
#include "orladev/dialog/dialog.h"
#include "orladev/dialog/engine.h"
#include "orladev/system/keys.h"
#include "orladev/system/memory.h"

class DialogTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    user = headless_;
    // A dialog that waits for input the script does not give fails the test
    // and is answered with Escape instead of hanging.
    user->set_idle_timeout(5ull * 1000 * 1000);
    user->set_idle_handler([this] {
      if (on_wait) {
        auto f = std::move(on_wait);
        on_wait = nullptr;
        f();
        return;
      }
      ADD_FAILURE() << "the dialog waited for input the script did not give:\n"
                    << user->screen_text();
      user->key(host::keys::kEsc);
    });
    dialog_set_colors(0x70, 0x07, 0x7F, 0x78);
    dialog_set_workspace_size(1024);
    dialog_set_alert_colors(0x70, 0x07, 0x7F);
    mouse_show();
  }

  void TearDown() override {
    // The front end outlives the fixture: it must not call back into it.
    user->set_idle_handler(nullptr);
    on_wait = nullptr;
    ScreenTest::TearDown();
  }

  // Runs the script's steps as the dialog waits for them.
  void script(const std::string& steps) {
    std::string error;
    ASSERT_TRUE(user->add_script(steps, error)) << error;
  }

  // Once the script is used up and the dialog waits: run `f` (which usually
  // looks at the screen and adds more steps).
  void when_waiting(std::function<void()> f) { on_wait = std::move(f); }

  // A dialog with the library's default colours, centred.
  static DialogBox* make() { return dialog_create_default(); }

  static std::string text_at(int x, int y, int count) { return text(x, y, count); }

  host::HeadlessFrontEnd* user = nullptr;
  std::function<void()> on_wait;
};
