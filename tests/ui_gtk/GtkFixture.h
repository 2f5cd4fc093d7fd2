// The GTK back end for a whole test program (one display under xvfb-run), and a loop that runs
// the views, GTK and a loopback page server until a condition holds.
#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "LoopbackServer.h"
#include "host/ui/Views.h"

namespace ss_test {

// Runs the pump, the main run loop, GTK's main loop and the server until done() holds; false when it does not
// within the bound (a page that never comes). The bound is generous: on a loaded machine WebKit's
// processes under the sanitizers have taken over 20 s to bring up a page.
bool RunUntil(const std::function<bool()>& done, LoopbackServer* server = nullptr, int boundMs = 60000);
// A bundle of its own for a test that points the social client at its servers: every entry of the
// demo bundle linked into a fresh folder, but KINNET_RES a folder of its own whose "oconf.bar"
// holds the given text. The shared demo bundle is left as it is. Empty when it cannot be made.
std::string BundleWithSocialConfig(const std::string& demo, const std::string& oconf);
// A served HTML page.
ScriptedReply Page(const std::string& html);
// Where screenshots go (SS_SHOTS_DIR, else the build's "shots" folder); made when missing.
std::string ShotPath(const std::string& name);
// A click as the user makes it: press and release at a point of the view.
void Click(host::ui::View* view, float x = -1, float y = -1);
// Keys as the user presses them, sent to the window (they reach whatever has its focus); "\n" is
// the return key. Printable ASCII and line breaks.
void TypeKeys(host::ui::Window* window, const std::string& text);
// Clicks the button with that label on the alert dialog showing the message, as the user does
// (press and release on the button); false when no such dialog or button is on screen.
bool PressDialogButton(const std::string& message, const std::string& label);
// The colour of a window pixel (points) in a screenshot file, as 0xRRGGBB; -1 when unreadable.
long PixelAt(const std::string& png, int x, int y);

}  // namespace ss_test
