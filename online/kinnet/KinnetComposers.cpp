// The mail invitation composer, the friend message composer and the contact picker.
#include <algorithm>
#include <cctype>

#include "host/DeviceId.h"
#include "host/Log.h"
#include "host/RunLoop.h"
#include "host/ui/Backend.h"
#include "online/arcnet/ArcnetSettings.h"
#include "online/kinnet/KinnetScreens.h"
#include "online/kinnet/KinnetTable.h"
#include "online/kinnet/KinnetTexts.h"
#include "online/kinnet/KinnetViewController.h"

using namespace host::ui;

namespace {
// Runs a contact picker and two composers, one posting an invitation to e-mail addresses and one
// posting a message to user ids. Both composers show each recipient as a chip, and a chip's index
// is also its index in the recipient lists, so adding or removing must change both. PlaceChip lays
// the chips from a cursor that a full layout first resets. The picker returns ticked indices,
// which the mail composer turns into recipients. Callbacks that may come late hold a weak
// reference to m_alive and check it before acting.
const Color kChipBlue = Color::Rgb(0.36f, 0.47f, 0.73f);
const Color kBarBlue = Color::Rgb(0.3f, 0.42f, 0.58f);
const Color kLightGray = Color::Rgb(0.67f, 0.67f, 0.67f);

std::string Text(int row) { return kinnet::KinnetText(row); }

// A chip's or a typing field's width: the text in the 17-point font within `within` points,
// plus 20, truncated (20 for no text).
int TextWidth(const std::string& text, float within) {
  if (text.empty()) return 20;
  float w = 0;
  CurrentBackend().MeasureText(text, Font{17, false}, within, &w, nullptr);
  return static_cast<int>(w + 20);
}

// Gives the view to the parts list, which owns it from then on, and returns a plain pointer for
// further use. That pointer stays good when the list grows, because only the owning pointers move,
// and it ends with the list.
template <typename T>
T* Keep(std::vector<std::unique_ptr<View>>* parts, std::unique_ptr<T> view) {
  T* raw = view.get();
  parts->push_back(std::move(view));
  return raw;
}

Label* MakeLabel(std::vector<std::unique_ptr<View>>* parts, View* parent, const Rect& frame, const std::string& text,
                 float size, bool bold, const Color& color, TextAlign align = TextAlign::kLeft) {
  auto l = std::make_unique<Label>(frame, text);
  l->SetFont(Font{size, bold});
  l->SetTextColor(color);
  l->SetAlignment(align);
  // Labels let touches through, so a press on the text over the Send button still reaches the
  // button.
  l->SetUserInteractionEnabled(false);
  Label* raw = Keep(parts, std::move(l));
  parent->AddSubview(raw);
  return raw;
}

Button* MakeBarButton(std::vector<std::unique_ptr<View>>* parts, View* parent, const Rect& frame, bool bordered,
                      std::function<void(Button*)> action, const char* name) {
  auto b = std::make_unique<Button>(frame);
  if (bordered) b->SetBackgroundColor(Color::Rgb(0.22f, 0.32f, 0.46f));
  b->SetTitleFont(Font{13, true});
  b->SetAction(std::move(action));
  b->SetName(name);
  Button* raw = Keep(parts, std::move(b));
  parent->AddSubview(raw);
  return raw;
}

// The contact-add control: a round blue plus, and the invisible 40 x 40 area around it.
void MakeAddControls(std::vector<std::unique_ptr<View>>* parts, RecipientsRow* row, float y,
                     std::function<void(Button*)> action) {
  auto add = std::make_unique<Button>(Rect{296, y, 25, 25});
  add->SetTitle("+");
  add->SetTitleFont(Font{18, true});
  add->SetBackgroundColor(Color::Rgb(0.2f, 0.45f, 0.9f));
  add->SetName("contact-add");
  add->SetAction(action);
  // Reaches 7 points above the button and 8 to its left, and runs the same action, so a press that
  // just misses the plus still counts. The action is copied into both buttons, hence no move.
  auto area = std::make_unique<Button>(Rect{288, y - 7, 40, 40});
  area->SetBackgroundColor(Color::Rgb(0.5f, 0.2f, 0.3f, 0.0f));
  area->SetName("add-touch-area");
  area->SetAction(action);
  // Neither control is attached to the row here; the composers' layouts do that once the chips are
  // in place.
  row->addButton = Keep(parts, std::move(add));
  row->touchArea = Keep(parts, std::move(area));
}

std::unique_ptr<TextField> MakeChip(const std::string& text, float within) {
  // The added 20 points can carry a long text past the limit: a measured 285 gives 305, and the
  // chip is held to 290.
  const int width = std::min(290, TextWidth(text, within));
  auto chip = std::make_unique<TextField>(Rect{0, 0, static_cast<float>(width), 25});
  chip->SetText(text);
  chip->SetBackgroundColor(kChipBlue);
  chip->SetTextColor(Color::White());
  chip->SetFont(Font{17, false});
  chip->SetAlignment(TextAlign::kCenter);
  // Stops typing in the chip, but a touch still gives it the focus, and that focus event is what
  // WatchChip uses to remove it.
  chip->SetEditable(false);
  if (kinnetViewController::isFW3()) chip->SetCornerRadius(12);
  chip->SetName("chip");
  return chip;
}

// A chip is never edited: the touch that would give it the keyboard takes it away instead.
void WatchChip(RecipientsRow* row, TextField* chip, std::function<void(int index)> removed) {
  chip->SetOnFocus([row, chip, removed](TextField*, bool focused) {
    if (!focused) return;
    // The index is looked up at the touch, because earlier removals shift it. The loop must end
    // with the call: removing the chip changes the very list being walked. The row is held by
    // pointer and so has to outlive its chips' handlers.
    for (size_t i = 0; i < row->chips.size(); ++i)
      if (row->chips[i].get() == chip) return removed(static_cast<int>(i));
  });
}

// Takes a chip out of the row; false when there is none at the index.
bool DropChip(RecipientsRow* row, int index) {
  // On success the later chips move down by one. The caller then erases the same index from its
  // own lists and lays the row out again, as nothing is moved on screen here.
  if (index < 0 || index >= static_cast<int>(row->chips.size())) return false;
  row->chips[index]->RemoveFromSuperview();
  // Deleted after the pump: the touch that removes it may still be on its way out of it.
  std::shared_ptr<TextField> gone(row->chips[index].release());
  PostEvent([gone] {});
  row->chips.erase(row->chips.begin() + index);
  return true;
}

// Places a chip at the row's cursor, wrapping at `wrapAt`.
void PlaceChip(RecipientsRow* row, TextField* chip, int wrapAt) {
  const int w = static_cast<int>(chip->Frame().width);
  // From x 40, a chip 100 wide leaves the cursor at 145. One 160 wide would then end at 305, past
  // a limit of 294, so it goes to x 8 one row (30 points) lower and leaves the cursor at 173. The
  // width is not tested again after wrapping, so even a 290-wide chip gets its place.
  if (row->cursorX + w > wrapAt) {
    row->cursorX = 8;
    row->cursorY += 30;
    chip->SetFrame(Rect{8, static_cast<float>(row->cursorY), static_cast<float>(w), 25});
    row->cursorX = 8 + w + 5;
  } else {
    chip->SetFrame(Rect{static_cast<float>(row->cursorX), static_cast<float>(row->cursorY), static_cast<float>(w), 25});
    row->cursorX += w + 5;
  }
  row->area->AddSubview(chip);
}

// The screen goes; what it covered is revealed (recorded; the view is already gone, so nothing
// slides).
void CloseWithReveal(View* view) {
  view->RemoveFromSuperview();
  kinnetViewController::sharedSingleton()->Transition(0, "reveal");
}

std::string Lower(std::string s) {
  // The cast matters: a byte above 127 may be a negative char, which tolower must not be given.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

// The contact picker.

TableViewController::TableViewController() : KinnetListScreen("contact-picker", Rect{0, 50, 320, 480}) {
  m_view.SetBackgroundColor(Color::White());
}

TableViewController::~TableViewController() = default;

// Null until the table exists, so callers have to check.
TextField* TableViewController::mySearchBar() const { return m_table ? m_table->SearchBar() : nullptr; }

bool TableViewController::MatchesSearch(size_t item, const std::string& text) const {
  return kinnet::NameContains(kinnet::DisplayName(m_items[item]), text);
}

kinnet::KinnetTable::Row TableViewController::RowOf(size_t item) const {
  // The tick is looked up by the person's index, so rows built again after a search show the right
  // ticks.
  return kinnet::KinnetTable::Row{kinnet::DisplayName(m_items[item]), nullptr,
                                  std::find(m_selected.begin(), m_selected.end(), static_cast<int>(item)) != m_selected.end()};
}

void TableViewController::setListOfItems(std::vector<kinnet::AddressBookPerson> people) {
  m_items = std::move(people);
  // The selection holds indices into m_items, which mean nothing once the list is replaced.
  m_selected.clear();
  ShowItems([this](size_t i) { return kinnet::DisplayName(m_items[i]); }, Rect{0, 0, 320, 50}, Rect{0, 50, 320, 380}, 44, 0);
  m_table->onSelect = [this](int section, int row) { didSelectRow(section, row); };
}

int TableViewController::PersonAt(int section, int row) const {
  // While searching, the table shows one flat section from m_tableData; otherwise the rows come
  // from m_sections. Both hold indices into m_items, and -1 stands for a position outside them.
  if (m_searching) return section == 0 && row >= 0 && row < static_cast<int>(m_tableData.size()) ? m_tableData[row] : -1;
  if (section < 0 || section >= static_cast<int>(m_sections.size())) return -1;
  return row >= 0 && row < static_cast<int>(m_sections[section].size()) ? m_sections[section][row] : -1;
}

void TableViewController::didSelectRow(int section, int row) {
  if (!m_letUserSelectRow) return;
  const int person = PersonAt(section, row);
  if (person < 0) return;
  // A second press takes the tick away. The person's index is stored, not the row, so the choice
  // holds while a search changes the rows, and m_selected keeps the order of ticking.
  auto it = std::find(m_selected.begin(), m_selected.end(), person);
  const bool tick = it == m_selected.end();
  if (tick) m_selected.push_back(person);
  else m_selected.erase(it);
  m_table->SetTick(section, row, tick);
}

// The mail invitation composer.

SendMailViewController::SendMailViewController() : KinnetScreen("send-mail") {
  m_view.SetBackgroundColor(Color::White());
  m_http = std::make_unique<host::AsyncHttp>(&host::MainRunLoop());
  Build();
}

SendMailViewController::~SendMailViewController() {
  // The preview calls back into this screen, so its delegate is unset while the screen is still
  // whole.
  m_picker.reset();
  if (m_preview) m_preview->SetDelegate(nullptr);
  m_http.reset();
}

void SendMailViewController::Build() {
  View* bar = Keep(&m_parts, std::make_unique<View>(Rect{0, 0, 320, 50}));
  bar->SetBackgroundColor(kBarBlue);
  bar->SetName("mail-bar");
  m_view.AddSubview(bar);
  m_barTitle = MakeLabel(&m_parts, bar, Rect{80, 0, 160, 50}, Text(kinnet::kTextNewMessage), 18, true, Color::White(),
                         TextAlign::kCenter);
  // The two bar buttons serve both the composer and the picker; m_choosing, set by ShowBar,
  // decides at each press which one is meant.
  m_left = MakeBarButton(&m_parts, bar, Rect{6, 10, 70, 30}, true, [this](Button*) {
    if (m_choosing) cancelSelectMail();
    else cancelSendMail();
  }, "left");
  m_right = MakeBarButton(&m_parts, bar, Rect{244, 10, 70, 30}, false, [this](Button*) {
    if (m_choosing) doneSelectMail();
    else doneSendMail();
  }, "right");
  ShowBar(false);

  m_row.area = Keep(&m_parts, std::make_unique<ScrollView>(Rect{0, 50, 320, 65}));
  m_row.area->SetBackgroundColor(Color::White());
  m_row.area->SetName("recipients");
  m_row.area->SetOnTap([this](ScrollView*) { startAddMail(); });
  m_view.AddSubview(m_row.area);
  MakeLabel(&m_parts, m_row.area, Rect{0, 8, 40, 20}, " To: ", 17, false, kLightGray);
  MakeAddControls(&m_parts, &m_row, 6, [this](Button*) { openAddressBook(); });
  View* line = Keep(&m_parts, std::make_unique<View>(Rect{0, 116, 320, 1}));
  line->SetBackgroundColor(Color::Rgb(0.5f, 0.5f, 0.5f));
  m_view.AddSubview(line);
  MakeLabel(&m_parts, &m_view, Rect{0, 117, 75, 20}, " Subject:", 17, false, kLightGray);
  m_subject = MakeLabel(&m_parts, &m_view, Rect{75, 117, 235, 20}, "", 14, false, Color::Black());
  m_subject->SetName("subject");
  line = Keep(&m_parts, std::make_unique<View>(Rect{0, 137, 320, 1}));
  line->SetBackgroundColor(Color::Rgb(0.5f, 0.5f, 0.5f));
  m_view.AddSubview(line);
  m_preview = std::make_unique<WebView>(Rect{0, 138, 320, 340}, WebData::kNone);
  m_preview->SetName("preview");
  m_preview->SetDelegate(this);
  m_view.AddSubview(m_preview.get());

  m_typing = std::make_unique<TextField>(Rect{0, 0, 30, 25});
  m_typing->SetName("typing");
  m_typing->SetFont(Font{17, false});
  // Losing the focus commits the typed address just as submitting does, so touching elsewhere does
  // not lose it.
  m_typing->SetOnFocus([this](TextField*, bool focused) {
    if (!focused) EndTyping(true);
  });
  m_typing->SetOnSubmit([this](TextField*) { EndTyping(true); });
  m_typing->SetOnChange([this](TextField* field) {
    std::string text = field->Text();
    // A blank, ';' or ',' ends the address; it is never part of it.
    const size_t stop = text.find_first_of(" ;,");
    if (stop != std::string::npos) {
      text.erase(stop);
      field->SetText(text);
      EndTyping(true);
      return;
    }
    // The field grows with its text up to the room left in the row: 250 points with the cursor at
    // 40. At 270 the 20 points left are raised to 30, which would end at 300, so the limit becomes
    // 290; startAddMail has put the field on a row of its own by then.
    int limit = 290 - m_row.cursorX;
    if (limit < 30) limit = 30;
    if (m_row.cursorX + limit > 295) limit = 290;
    Rect f = field->Frame();
    f.width = static_cast<float>(std::min(TextWidth(text, 290), limit));
    f.height = 25;
    field->SetFrame(f);
  });
}

void SendMailViewController::ShowBar(bool choosing) {
  // Titles and button actions both follow this flag, so it is changed here together with the
  // titles.
  m_choosing = choosing;
  m_barTitle->SetText(Text(choosing ? kinnet::kTextChooseMail : kinnet::kTextNewMessage));
  m_left->SetTitle(Text(kinnet::kTextCancel));
  m_right->SetTitle(Text(choosing ? kinnet::kTextDone : kinnet::kTextSend));
}

std::string SendMailViewController::PageAddress() const {
  std::string address = m_url;
  // The first "%@" in the address is replaced by the encoded game id; an address without it is
  // used as it stands. The same address serves the preview and the post.
  const size_t at = address.find("%@");
  if (at != std::string::npos) address.replace(at, 2, ArcnetPercentEncode(m_gameId));
  return address;
}

void SendMailViewController::reinit() {
  // Typing ends first, with its text dropped; keeping it would add a recipient and a chip to the
  // lists being emptied.
  EndTyping(false);
  for (auto& chip : m_row.chips) chip->RemoveFromSuperview();
  m_row.chips.clear();
  m_recipients.clear();
  if (m_picker) {
    m_picker->view()->RemoveFromSuperview();
    m_picker.reset();
  }
  ShowBar(false);
  m_preview->LoadUrl(PageAddress());
  Layout();
  m_subject->SetText("");
}

void SendMailViewController::Layout() {
  // PlaceChip only moves the cursor forward, so each full layout starts it again to the right of
  // the "To:" label.
  m_row.cursorX = 40;
  m_row.cursorY = 6;
  m_row.area->SetScrollEnabled(false);
  Rect f = m_row.area->Frame();
  m_row.area->SetFrame(Rect{f.x, f.y, 320, 65});
  m_row.area->SetContentSize(320, 65);
  for (auto& chip : m_row.chips) {
    chip->RemoveFromSuperview();
    PlaceChip(&m_row, chip.get(), 294);
  }
  // One row ends at 6 + 30 = 36 and fits in 65. A second starts at 36 and needs 66, so scrolling
  // is turned on with a content height of 96, which leaves a spare row below.
  if (m_row.cursorY + 30 > 65) {
    m_row.area->SetScrollEnabled(true);
    m_row.area->SetContentSize(320, static_cast<float>(m_row.cursorY + 60));
  }
  m_row.addButton->SetFrame(Rect{296, 6, 25, 25});
  m_row.touchArea->SetFrame(Rect{288, -1, 40, 40});
  // The add controls are attached here and in AddChip, after the chips; in this composer they stay
  // on the first row.
  m_row.area->AddSubview(m_row.addButton);
  m_row.area->AddSubview(m_row.touchArea);
}

void SendMailViewController::AddChip(const std::string& text) {
  auto chip = MakeChip(text, 290);
  TextField* raw = chip.get();
  WatchChip(&m_row, raw, [this](int index) { removeRecipient(index); });
  // The chip must be in the list when it is touched, since WatchChip searches there for its index.
  // The caller adds the matching recipient.
  m_row.chips.push_back(std::move(chip));
  PlaceChip(&m_row, raw, 294);
  if (m_row.cursorY + 30 > 65) {
    m_row.area->SetScrollEnabled(true);
    m_row.area->SetContentSize(320, static_cast<float>(m_row.cursorY + 60));
  }
  m_row.area->AddSubview(m_row.addButton);
  m_row.area->AddSubview(m_row.touchArea);
}

void SendMailViewController::removeRecipient(int index) {
  // A chip is never edited: touching it commits an address being typed and takes the chip away.
  if (IsTyping()) EndTyping(true);
  // An address committed just before this goes to the end of the lists, so the index still names
  // the touched chip.
  if (!DropChip(&m_row, index)) return;
  if (index < static_cast<int>(m_recipients.size())) m_recipients.erase(m_recipients.begin() + index);
  Layout();
}

bool SendMailViewController::startAddMail() {
  // A tap during typing only takes the focus away, and the focus handler then commits the text; a
  // new field needs another tap.
  if (m_typing->IsFocused()) {
    m_typing->SetFocused(false);
    return false;
  }
  m_typing->SetText("");
  m_typing->SetBackgroundColor(Color::Clear());
  m_typing->SetTextColor(Color::Black());
  m_typing->SetAlignment(TextAlign::kLeft);
  // The field needs 30 points: with the cursor at 270 it would end at 300, past 294, so it opens
  // at x 8 on the next row. The cursor itself is not moved, because the chip will be placed by its
  // own width.
  const bool wrap = m_row.cursorX + 30 > 294;
  m_typing->SetFrame(Rect{wrap ? 8.0f : static_cast<float>(m_row.cursorX),
                          static_cast<float>(wrap ? m_row.cursorY + 30 : m_row.cursorY), 30, 25});
  m_row.area->AddSubview(m_typing.get());
  m_typing->SetFocused(true);
  return true;
}

void SendMailViewController::EndTyping(bool keepText) {
  // Taking the focus away below can run the focus handler, which calls this method again; m_ending
  // stops that second pass from adding the address twice.
  if (m_ending || !IsTyping()) return;
  m_ending = true;
  const std::string text = keepText ? m_typing->Text() : "";
  m_typing->RemoveFromSuperview();
  if (!text.empty()) {
    // A typed address: a person of the moment, not in the address book, named by the address.
    kinnet::AddressBookPerson person;
    person.lastName = text;
    person.emails.push_back(text);
    // Recipient and chip are added together to keep their indices equal. The layout that follows
    // places every chip again from the start.
    m_recipients.push_back(person);
    AddChip(text);
    Layout();
  }
  m_typing->SetText("");
  m_typing->SetFocused(false);
  m_ending = false;
}

void SendMailViewController::openAddressBook() {
  if (IsTyping()) EndTyping(true);
  // The people may arrive after this screen is gone, so the callback tests the weak reference
  // before it touches any member, then ignores the list if the screen is no longer shown.
  std::weak_ptr<int> alive = m_alive;
  kinnetViewController::sharedSingleton()->WithAddressBook([this, alive](std::vector<kinnet::AddressBookPerson> all) {
    if (!alive.expired() && IsShown()) ShowPicker(std::move(all));
  });
}

void SendMailViewController::ShowPicker(std::vector<kinnet::AddressBookPerson> all) {
  std::vector<kinnet::AddressBookPerson> people;
  // People without an e-mail address are left out, as doneSendMail posts a person's first address.
  for (auto& p : all)
    if (!p.emails.empty()) people.push_back(std::move(p));
  // Sorted by display name without regard to ASCII case; people with equal names keep the order
  // they came in.
  std::stable_sort(people.begin(), people.end(), [](const kinnet::AddressBookPerson& a, const kinnet::AddressBookPerson& b) {
    return Lower(kinnet::DisplayName(a)) < Lower(kinnet::DisplayName(b));
  });
  m_picker = std::make_unique<TableViewController>();
  m_picker->setListOfItems(std::move(people));
  m_view.AddSubview(m_picker->view());
  ShowBar(true);
}

void SendMailViewController::doneSelectMail() {
  if (!m_picker) return;
  ShowBar(false);
  // Selected items are indices into the picker's list, taken in the order of ticking. Each person
  // is copied into m_recipients, because the picker is let go right after the loop.
  for (int i : m_picker->selectedItems()) {
    const kinnet::AddressBookPerson& person = m_picker->listOfItems()[i];
    m_recipients.push_back(person);
    AddChip(kinnet::DisplayName(person));
  }
  cancelSelectMail();
}

void SendMailViewController::cancelSelectMail() {
  ShowBar(false);
  if (!m_picker) return;
  if (TextField* search = m_picker->mySearchBar()) search->SetFocused(false);
  m_picker->view()->RemoveFromSuperview();
  // m_picker is empty from here on, while the posted event keeps the picker itself alive until it
  // has run.
  std::shared_ptr<TableViewController> gone(m_picker.release());
  PostEvent([gone] {});
}

void SendMailViewController::doneSendMail() {
  // An address still being typed counts as a recipient, so it is committed before the check for an
  // empty list.
  if (IsTyping()) EndTyping(true);
  if (m_recipients.empty()) {
    Alert::Show("", Text(kinnet::kTextSelectRecipient), {Text(kinnet::kTextOk)});
    return;
  }
  std::string body;
  // All addresses come first, then all names, in the same order, so the first email[] belongs to
  // the first name[]. A person without an address still sends an empty value, which keeps the two
  // lists equally long.
  for (const auto& p : m_recipients) body += "&email[]=" + ArcnetPercentEncode(p.emails.empty() ? "" : p.emails.front());
  for (const auto& p : m_recipients) body += "&name[]=" + ArcnetPercentEncode(kinnet::DisplayName(p));
  host::HttpRequest request;
  request.url = PageAddress();
  request.post = true;
  request.body = body;
  request.timeoutSeconds = 10;
  m_sentUrl = request.url;
  m_sentBody = body;
  receivedData.clear();
  // The reply is read and dropped: the screen has closed by then.
  m_http->Start(request, [](const host::HttpResult&) {}, false);
  CloseWithReveal(&m_view);
}

void SendMailViewController::cancelSendMail() {
  // Unlike sending, cancelling drops an address that is still being typed.
  if (IsTyping()) EndTyping(false);
  CloseWithReveal(&m_view);
}

void SendMailViewController::DidStartLoad(WebView*) {
  kinnetViewController* c = kinnetViewController::sharedSingleton();
  c->setBrowser_haveActivity(true);
  c->startActivityTimer();
}

void SendMailViewController::DidFinishLoad(WebView* view) {
  // The page holds the subject in its script variable sSubject, which can be read only once the
  // page has loaded; until then the label stays empty after reinit.
  m_subject->SetText(view->Evaluate("sSubject"));
  kinnetViewController* c = kinnetViewController::sharedSingleton();
  c->setBrowser_haveActivity(false);
  c->stopActivityTimer();
}

// The friend message composer.

SendSmsViewController::SendSmsViewController() : KinnetScreen("send-message") {
  m_view.SetBackgroundColor(Color::Rgb(0.55f, 0.57f, 0.6f));
  m_http = std::make_unique<host::AsyncHttp>(&host::MainRunLoop());
  Build();
}

SendSmsViewController::~SendSmsViewController() {
  // The friend list calls back into this screen, so the link is cut before the members go. The
  // list exists only if it was opened at least once.
  if (m_list) m_list->SetDelegate(nullptr);
  m_http.reset();
}

void SendSmsViewController::Build() {
  View* bar = Keep(&m_parts, std::make_unique<View>(Rect{0, 0, 320, 40}));
  bar->SetBackgroundColor(kBarBlue);
  bar->SetName("navigation-bar");
  m_view.AddSubview(bar);
  MakeLabel(&m_parts, bar, Rect{80, 0, 160, 40}, Text(kinnet::kTextNewMessage), 18, true, Color::White(), TextAlign::kCenter);
  Button* cancelButton = MakeBarButton(&m_parts, bar, Rect{244, 6, 70, 28}, true, [this](Button*) { cancel(); }, "cancel");
  cancelButton->SetTitle(Text(kinnet::kTextCancel));

  m_row.area = Keep(&m_parts, std::make_unique<ScrollView>(Rect{0, 40, 320, 41}));
  m_row.area->SetBackgroundColor(Color::White());
  m_row.area->SetName("recipients");
  m_view.AddSubview(m_row.area);
  MakeLabel(&m_parts, m_row.area, Rect{0, 8, 40, 20}, " To: ", 17, false, kLightGray);
  MakeAddControls(&m_parts, &m_row, 6, [this](Button*) { openFriendList(); });

  m_panel = Keep(&m_parts, std::make_unique<View>(Rect{0, 204, 320, 60}));
  m_panel->SetBackgroundColor(Color::Rgb(0.85f, 0.85f, 0.85f));
  m_panel->SetName("panel");
  m_view.AddSubview(m_panel);
  auto message = std::make_unique<TextField>(Rect{15, 4, 245, 52});
  message->SetMultiline(true);
  message->SetFont(Font{17, false});
  message->SetBackgroundColor(Color::White());
  if (kinnetViewController::isFW3()) message->SetCornerRadius(8);
  message->SetName("message");
  message->SetOnChange([this](TextField*) { textViewDidChange(); });
  m_message = Keep(&m_parts, std::move(message));
  m_panel->AddSubview(m_message);
  // textViewDidChange divides by this height, so it must be set, and not zero, before any text
  // changes.
  m_lineHeight = CurrentBackend().LineHeight(Font{17, false});

  auto send = std::make_unique<Button>(Rect{263, 233, 55, 23});
  send->SetImages(kinnetViewController::loadImageFromRes("send_butt.png"));
  send->SetName("send");
  send->SetAction([this](Button*) { sendMessage(); });
  Button* sendButton = Keep(&m_parts, std::move(send));
  m_view.AddSubview(sendButton);
  MakeLabel(&m_parts, sendButton, Rect{3, 0, 49, 23}, Text(kinnet::kTextSend), 14, false, Color::White(), TextAlign::kCenter)
      ->SetAdjustsFontSizeToFitWidth(kinnetViewController::isFW3());

  auto close = std::make_unique<Button>(Rect{273, 2, 45, 30});
  close->SetImages(kinnetViewController::loadImageFromRes("close_but.png"), kinnetViewController::loadImageFromRes("close_but_on.png"));
  close->SetName("close");
  close->SetAction([this](Button*) { closeFriendList(); });
  // Only created here: openFriendList attaches the button, and it goes again when the page has
  // loaded or the list closes.
  m_close = Keep(&m_parts, std::move(close));
}

void SendSmsViewController::initArrays() {
  // Chips, names and user ids are emptied together, as they share their indices, and the layout
  // then puts the add controls back on the first row.
  for (auto& chip : m_row.chips) chip->RemoveFromSuperview();
  m_row.chips.clear();
  recipientsNamesArray.clear();
  recipientsUsersIdArray.clear();
  refreshRecipientsList();
  m_message->SetText("");
  m_message->SetEditable(true);
  m_message->SetFocused(true);
  // The plus and its touch area run the same action, so both are switched; hiding the plus alone
  // would leave its surroundings pressable.
  m_row.addButton->SetHidden(!m_allowAdd);
  m_row.addButton->SetEnabled(m_allowAdd);
  m_row.touchArea->SetHidden(!m_allowAdd);
  m_row.touchArea->SetEnabled(m_allowAdd);
  // A message view left grown by the last message starts again at two lines.
  m_message->SetFrame(Rect{15, 4, 245, 52});
  m_panel->SetFrame(Rect{0, 204, 320, 60});
  m_messageScrolls = false;
}

void SendSmsViewController::refreshRecipientsList() {
  m_row.cursorX = 40;
  m_row.cursorY = 6;
  m_row.area->SetScrollEnabled(false);
  const Rect f = m_row.area->Frame();
  // The row goes back to its one-line height first, so removing chips shrinks it again.
  m_row.area->SetFrame(Rect{f.x, f.y, 320, 41});
  m_row.area->SetContentSize(320, 41);
  for (auto& chip : m_row.chips) {
    chip->RemoveFromSuperview();
    PlaceChip(&m_row, chip.get(), 292);
  }
  // With a second row the cursor is at 36, and 66 exceeds the 41 points of one line, so the area
  // grows to 71 without scrolling. A third row needs 96, which turns scrolling on; the area stays
  // at 71.
  if (m_row.cursorY + 30 > m_row.area->Frame().height) {
    m_row.area->SetFrame(Rect{f.x, f.y, 320, 71});
    m_row.area->SetContentSize(320, static_cast<float>(m_row.cursorY + 30));
    m_row.area->SetScrollEnabled(m_row.cursorY + 30 > 71);
  }
  m_row.addButton->SetFrame(Rect{296, static_cast<float>(m_row.cursorY), 25, 25});
  m_row.touchArea->SetFrame(Rect{288, static_cast<float>(m_row.cursorY - 7), 40, 40});
  m_row.area->AddSubview(m_row.addButton);
  m_row.area->AddSubview(m_row.touchArea);
}

void SendSmsViewController::addTextFieldWithString(const std::string& name) {
  auto chip = MakeChip(name, 320);
  WatchChip(&m_row, chip.get(), [this](int index) { removeRecipient(index); });
  m_row.chips.push_back(std::move(chip));
  // Placed by the layout of the whole row (the add controls follow the last row).
  refreshRecipientsList();
}

void SendSmsViewController::removeRecipient(int index) {
  // The same index is erased from names and ids, so a later send does not address the person whose
  // chip was taken away.
  if (!DropChip(&m_row, index)) return;
  if (index < static_cast<int>(recipientsNamesArray.size())) recipientsNamesArray.erase(recipientsNamesArray.begin() + index);
  if (index < static_cast<int>(recipientsUsersIdArray.size()))
    recipientsUsersIdArray.erase(recipientsUsersIdArray.begin() + index);
  refreshRecipientsList();
}

void SendSmsViewController::openFriendList() {
  kinnetViewController* c = kinnetViewController::sharedSingleton();
  // The web view is made at the first opening and used again later; its page is loaded afresh each
  // time.
  if (!m_list) {
    m_list = std::make_unique<WebView>(Rect{0, 0, 320, 480}, WebData::kNone);
    m_list->SetName("friend-list");
    m_list->SetBackgroundColor(Color::Rgb(0.43f, 0.58f, 0.65f));
    m_list->SetDelegate(this);
  }
  m_list->LoadUrl(c->Settings().base + "/kinnet/friends/?select=yes&udid=" + ArcnetPercentEncode(host::InstallId()));
  m_view.AddSubview(m_list.get());
  m_message->SetFocused(false);
  // Activity is started here and ended by whichever comes first, the loaded page or
  // closeFriendList. The close button is added after the list, so it lies over it while the page
  // loads.
  c->setBrowser_haveActivity(true);
  c->startActivityTimer();
  m_view.AddSubview(m_close);
}

void SendSmsViewController::closeFriendList() {
  if (m_list) m_list->RemoveFromSuperview();
  m_message->SetFocused(true);
  kinnetViewController* c = kinnetViewController::sharedSingleton();
  c->setBrowser_haveActivity(false);
  c->stopActivityTimer();
  m_close->RemoveFromSuperview();
}

void SendSmsViewController::DidFinishLoad(WebView*) {
  kinnetViewController* c = kinnetViewController::sharedSingleton();
  c->setBrowser_haveActivity(false);
  c->stopActivityTimer();
  // From here on the list is left through its own links, which ShouldStartLoad catches.
  m_close->RemoveFromSuperview();
}

bool SendSmsViewController::ShouldStartLoad(WebView*, const WebRequest& request) {
  // Only clicked links carry a choice; other loads, such as the list's own page, go ahead. The
  // links handled below return false, so the view does not follow them.
  if (request.type != NavigationType::kLinkClicked) return true;
  const std::string& link = request.url;
  kinnetViewController* c = kinnetViewController::sharedSingleton();
  if (Lower(link) == Lower(c->Settings().base + "/kinnet/signal-back")) {
    closeFriendList();
    return false;
  }
  const size_t name = link.find("user_name="), id = link.find("user_id=");
  // A link without both, or with them the other way round, names nobody: the list just closes.
  if (name == std::string::npos || id == std::string::npos || id < name + 10 + 1) {
    host::Log("social: the friend list's link names no friend; nobody added");
    closeFriendList();
    return false;
  }
  // The numbers are the lengths of "user_name=" (10) and "user_id=" (8), and the 1 is the
  // separator before "user_id=". In "user_name=Ann&user_id=7" the id mark is at 14, so the name is
  // 14 - 1 - 10 = 3 characters, "Ann". The id runs to the end of the link, so it has to come last.
  const std::string userName = link.substr(name + 10, id - 1 - (name + 10));
  const std::string userId = link.substr(id + 8);
  // Chip, name and id are all added at the end, which keeps their indices equal for
  // removeRecipient.
  addTextFieldWithString(userName);
  recipientsNamesArray.push_back(userName);
  recipientsUsersIdArray.push_back(userId);
  closeFriendList();
  return false;
}

void SendSmsViewController::textViewDidChange() {
  const std::string& text = m_message->Text();
  float h = 0;
  CurrentBackend().MeasureText(text, Font{17, false}, 230, nullptr, &h);
  int lines = static_cast<int>(h) / m_lineHeight;
  // The line count now shown is worked out from the box's height, which is always lines times line
  // height plus 10 once it has been resized.
  const int old = static_cast<int>(m_message->Frame().height - 10) / m_lineHeight;
  if (text.empty()) return;
  // A line break at the end opens a line that has no text yet, so it is counted separately.
  if (text.back() == '\n') ++lines;
  // The panel grows upwards and its bottom stays put. With a line height of 21, going from 2 to 3
  // lines makes the box 73 high and moves the panel from y 204 to 183 with a height of 81, so it
  // still ends at 264. Counts outside 2 to 6 leave the size alone; from 7 on the text is marked as
  // scrolling.
  if (lines != old && lines >= 2 && lines <= 6) {
    Rect f = m_message->Frame();
    f.height = static_cast<float>(lines * m_lineHeight + 10);
    m_message->SetFrame(f);
    Rect p = m_panel->Frame();
    p.y -= static_cast<float>(m_lineHeight * (lines - old));
    p.height = static_cast<float>(lines * m_lineHeight + 18);
    m_panel->SetFrame(p);
  }
  m_messageScrolls = lines >= 7;
}

void SendSmsViewController::sendMessage() {
  // When both the text and the recipients are missing, the alert speaks of the empty message.
  if (recipientsUsersIdArray.empty() || m_message->Text().empty()) {
    m_message->SetFocused(false);
    Alert::Show("", Text(m_message->Text().empty() ? kinnet::kTextEmptyMessage : kinnet::kTextSelectRecipient),
                {Text(kinnet::kTextOk)});
    return;
  }
  kinnetViewController* c = kinnetViewController::sharedSingleton();
  std::string body;
  for (const auto& id : recipientsUsersIdArray) body += "&user_id[]=" + ArcnetPercentEncode(id);
  body += "&message=" + ArcnetPercentEncode(m_message->Text());
  m_sentBody = body;
  host::HttpRequest request;
  request.url = c->Settings().base + "/kinnet/messages/send-message";
  request.post = true;
  request.body = body;
  request.timeoutSeconds = 10;
  receivedData.clear();
  std::weak_ptr<int> alive = m_alive;
  // The handler holds only the weak reference, not the screen, and leaves everything alone if the
  // screen has been destroyed or the request did not complete.
  m_http->Start(request, [alive](const host::HttpResult& result) {
    // The reply itself is not read; a connection that failed opens nothing.
    if (alive.expired() || !result.complete) return;
    kinnetViewController* controller = kinnetViewController::sharedSingleton();
    // The user may have left in the meantime; the page of sent messages opens only while the
    // controller is still in its kinnet state.
    if (!controller->IsInKinnet()) return;
    urlAddressKinnet = controller->Settings().base + "/kinnet/messages/sent/iDelete=1";
    controller->gotoUrlAddress(true);
  }, false);
  m_message->SetFocused(false);
  CloseWithReveal(&m_view);
}

void SendSmsViewController::cancel() {
  m_message->SetFocused(false);
  CloseWithReveal(&m_view);
}
