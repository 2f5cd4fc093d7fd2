// The view tree of the plain view objects.
#include "host/View.h"

#include <algorithm>

namespace host {

// Keeps both ends of the superview link in step, so neither side is left pointing at a destroyed
// view; subviews are not owned.
View::~View() {
  for (View* v : m_subviews) v->m_superview = nullptr;
  RemoveFromSuperview();
}

void View::AddSubview(View* view) {
  if (!view || view == this) return;
  // Leaving the old place first prevents duplicates; adding again moves the view to the end.
  view->RemoveFromSuperview();
  m_subviews.push_back(view);
  view->m_superview = this;
}

void View::RemoveFromSuperview() {
  if (!m_superview) return;
  auto& list = m_superview->m_subviews;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  m_superview = nullptr;
}

Screen& MainScreen() {
  static Screen screen;
  return screen;
}

}  // namespace host
