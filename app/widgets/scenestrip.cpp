#include "widgets/scenestrip.h"

#include "widgets/subscenes.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QtMath>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <optional>

namespace {

// Buttons are made this far beyond either edge of the view, so that a step of
// the scroll bar finds most of the next ones ready.
constexpr int MARGIN = 200;
// The narrowest the strip gets when the bar has little room.
constexpr int NARROWEST = 120;

void let_go_of(PartButton* button)
{
    // Later, not now: the button whose click led here may still be in its handler.
    button->hide();
    button->deleteLater();
}

} // namespace

SceneStrip::SceneStrip(Maker maker, Tipper tipper, QWidget* parent)
    : QWidget(parent), maker_(std::move(maker)), tipper_(std::move(tipper)),
      scroller_(new QScrollBar(Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("sceneStrip"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    starts_.push_back(0);
    scroller_->setAccessibleName(tr("Scroll the scenes"));
    scroller_->hide();
    connect(scroller_, &QScrollBar::valueChanged, this, [this] { _lay_out(); });
}

void SceneStrip::set_entries(std::vector<Entry> entries)
{
    if (entries == entries_) {
        _retip();
        return;
    }
    entries_ = std::move(entries);
    index_.clear();
    index_.reserve(static_cast<qsizetype>(entries_.size()));
    for (std::size_t i = 0; i < entries_.size(); ++i)
        index_.insert(entries_[i].sid, static_cast<int>(i));
    for (auto it = made_.begin(); it != made_.end();) {
        const int i = _index(it.key());
        if (i < 0) {
            let_go_of(it.value());
            it = made_.erase(it);
            continue;
        }
        PartButton* button = it.value();
        const Entry& entry = entries_[static_cast<std::size_t>(i)];
        if (button->text() != entry.text)
            button->setText(entry.text);
        ++it;
    }
    _retip();
    _measure_all();
    _lay_out();
}

void SceneStrip::_retip()
{
    for (auto it = made_.cbegin(); it != made_.cend(); ++it)
        if (const QString tip = tipper_(it.key()); it.value()->toolTip() != tip)
            it.value()->setToolTip(tip);
}

void SceneStrip::set_checked(const QString& sid)
{
    if (sid == checked_)
        return;
    const int before = _index(checked_);
    checked_ = sid;
    const int now = _index(checked_);
    // Only the two entries whose weight changed are measured again.
    for (const int i : {before, now}) {
        if (i < 0)
            continue;
        const Entry& entry = entries_[static_cast<std::size_t>(i)];
        widths_[static_cast<std::size_t>(i)] = _width(entry.text, i == now);
        if (PartButton* button = made_.value(entry.sid))
            button->setChecked(i == now);
    }
    _sum_widths();
    follow_ = true;
    if (width() > 0)
        _follow();
    _lay_out();
}

void SceneStrip::set_text(const QString& sid, const QString& text)
{
    const int i = _index(sid);
    if (i < 0 || entries_[static_cast<std::size_t>(i)].text == text)
        return;
    entries_[static_cast<std::size_t>(i)].text = text;
    widths_[static_cast<std::size_t>(i)] = _width(text, sid == checked_);
    if (PartButton* button = made_.value(sid))
        button->setText(text);
    _sum_widths();
    _lay_out();
}

PartButton* SceneStrip::button_for(const QString& sid) const
{
    return made_.value(sid);
}

QRect SceneStrip::entry_rect(const QString& sid) const
{
    const int i = _index(sid);
    if (i < 0)
        return {};
    const auto k = static_cast<std::size_t>(i);
    return {starts_[k] - scroller_->value(), 0, widths_[k], height_};
}

int SceneStrip::scroller_height() const
{
    return scroller_->isHidden() ? 0 : scroller_->sizeHint().height();
}

void SceneStrip::ensure_visible(const QString& sid)
{
    const int i = _index(sid);
    if (i < 0)
        return;
    const auto k = static_cast<std::size_t>(i);
    // Twice at most: the buttons made where the row lands measure their
    // entries, which can move this one a little.
    for (int pass = 0; pass < 2; ++pass) {
        const int left = starts_[k];
        const int right = left + widths_[k];
        if (left < scroller_->value())
            scroller_->setValue(left);
        else if (right > scroller_->value() + width())
            scroller_->setValue(right - width());
        else
            return;
    }
}

QSize SceneStrip::sizeHint() const
{
    const int whole = std::max(0, starts_.back() - (entries_.empty() ? 0 : SPACING));
    return {whole, height_ + (scroller_->isHidden() ? 0 : scroller_->sizeHint().height())};
}

QSize SceneStrip::minimumSizeHint() const
{
    return {std::min(sizeHint().width(), NARROWEST), sizeHint().height()};
}

void SceneStrip::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _fit_scroller();
    _lay_out();
}

void SceneStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _fit_scroller();
    _follow();
    _lay_out();
}

void SceneStrip::_follow()
{
    // A strip not yet given its width cannot tell what is in sight: the
    // newly opened scene is brought into view once it can.
    if (!follow_ || width() <= 0)
        return;
    follow_ = false;
    ensure_visible(checked_);
}

void SceneStrip::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    const int steps = delta.y() != 0 ? delta.y() : delta.x();
    if (scroller_->maximum() == 0 || steps == 0) {
        event->ignore();
        return;
    }
    scroller_->setValue(scroller_->value() - steps * scroller_->singleStep() * 3 / 120);
    event->accept();
}

void SceneStrip::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        padding_ = -1;
        plain_widths_.clear();
        bold_widths_.clear();
        advances_.clear();
        _measure_all();
        _lay_out();
    }
}

void SceneStrip::_measure_metrics()
{
    if (padding_ < 0) {
        // A button of the kind the strip makes, polished by the same style
        // sheet, tells what a button adds around its text.
        PartButton sample(nullptr, QString());
        sample.setParent(this);
        sample.setText(QStringLiteral("Scene 1"));
        sample.ensurePolished();
        plain_font_ = sample.font();
        bold_font_ = plain_font_;
        bold_font_.setBold(true);
        const QSize size = sample.sizeHint();
        padding_ = std::max(0, size.width() - QFontMetrics(plain_font_).size(Qt::TextShowMnemonic, sample.text()).width());
        height_ = size.height();
        advances_.assign(0x300, -1);
    }
}

int SceneStrip::_width(const QString& text, bool checked)
{
    _measure_metrics();
    auto plain = plain_widths_.constFind(text);
    if (plain == plain_widths_.cend())
        plain = plain_widths_.insert(text, QFontMetrics(plain_font_).size(Qt::TextShowMnemonic, text).width());
    int width = padding_ + *plain;
    if (checked) {
        // The style draws the open scene's text bold.
        auto bold = bold_widths_.constFind(text);
        if (bold == bold_widths_.cend())
            bold = bold_widths_.insert(text, QFontMetrics(bold_font_).horizontalAdvance(text)
                                                 - QFontMetrics(plain_font_).horizontalAdvance(text));
        width += std::max(0, *bold);
    }
    return width;
}

int SceneStrip::_estimate(const QString& text)
{
    _measure_metrics();
    // Shaping a text costs about as much as a button's own measure; a row
    // of thousands of scenes is mostly out of sight and only needs their
    // places near enough for its scroll bar.
    std::optional<QFontMetricsF> metrics;
    qreal sum = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text[i].unicode();
        // From the combining marks on, letters may join or move.
        if (c >= advances_.size())
            return _width(text, false);
        // "&&" shows one ampersand; a single one marks the next letter.
        if (c == u'&') {
            if (i + 1 >= text.size() || text[i + 1] != QLatin1Char('&'))
                continue;
            ++i;
        }
        qreal& advance = advances_[c];
        if (advance < 0) {
            if (!metrics)
                metrics.emplace(plain_font_);
            advance = metrics->horizontalAdvance(QChar(c));
        }
        sum += advance;
    }
    return padding_ + qCeil(sum);
}

void SceneStrip::_measure_all()
{
    widths_.resize(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        widths_[i] = entry.sid == checked_ ? _width(entry.text, true) : _estimate(entry.text);
    }
    _sum_widths();
}

void SceneStrip::_sum_widths()
{
    const int before = starts_.back();
    starts_.resize(entries_.size() + 1);
    int x = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        starts_[i] = x;
        x += widths_[i] + SPACING;
    }
    starts_.back() = x;
    if (starts_.back() != before) {
        updateGeometry();
        _fit_scroller();
    }
}

void SceneStrip::_fit_scroller()
{
    const int whole = std::max(0, starts_.back() - (entries_.empty() ? 0 : SPACING));
    const int over = std::max(0, whole - width());
    scroller_->setRange(0, over);
    scroller_->setPageStep(std::max(1, width()));
    scroller_->setSingleStep(40);
    const bool wanted = over > 0;
    if (wanted == scroller_->isHidden()) {
        scroller_->setVisible(wanted);
        updateGeometry();
        emit scroller_toggled();
    }
    const int bar = scroller_->sizeHint().height();
    scroller_->setGeometry(0, height_, width(), bar);
}

void SceneStrip::_lay_out()
{
    // Placing a button can resize the strip, which lays out again.
    if (laying_out_)
        return;
    laying_out_ = true;
    std::size_t first = 0;
    std::size_t last = 0;
    bool any = false;
    // Widths corrected by the buttons made can move the row under the view:
    // at its end, the scroll bar's value shrinks with the row. The entries in
    // sight are then found again.
    for (int pass = 0; pass < 3; ++pass) {
        const int offset = scroller_->value();
        // The span in sight, in the row's own measure.
        QRect seen(offset, 0, width(), height_);
        seen.adjust(-MARGIN, 0, MARGIN, 0);
        // The entries that meet the span seen, found by their edges.
        first = static_cast<std::size_t>(std::max<std::ptrdiff_t>(
            0, std::upper_bound(starts_.begin(), starts_.end() - 1, seen.left()) - starts_.begin() - 1));
        last = static_cast<std::size_t>(std::lower_bound(starts_.begin(), starts_.end() - 1, seen.right() + 1)
                                        - starts_.begin());
        any = !seen.isEmpty() && !entries_.empty();
        for (auto it = made_.begin(); it != made_.end();) {
            const auto i = static_cast<std::size_t>(_index(it.key()));
            if (!any || i < first || i >= last) {
                let_go_of(it.value());
                it = made_.erase(it);
            } else {
                ++it;
            }
        }
        bool corrected = false;
        for (std::size_t i = first; any && i < last; ++i) {
            const Entry& entry = entries_[i];
            PartButton*& button = made_[entry.sid];
            if (!button) {
                button = maker_(entry.sid, entry.text, tipper_(entry.sid));
                button->setParent(this);
                button->setChecked(entry.sid == checked_);
            }
            // The measure made without a button is an estimate; the button's
            // own size hint is the truth, and the entries after it move to fit.
            const int width = button->sizeHint().width();
            if (width != widths_[i]) {
                widths_[i] = width;
                corrected = true;
            }
        }
        if (corrected)
            _sum_widths();
        if (scroller_->value() == offset)
            break;
    }
    const int offset = scroller_->value();
    for (std::size_t i = first; any && i < last; ++i) {
        PartButton* button = made_.value(entries_[i].sid);
        button->setGeometry(starts_[i] - offset, 0, widths_[i], height_);
        if (isVisible() && button->isHidden())
            button->show();
    }
    laying_out_ = false;
}

int SceneStrip::_index(const QString& sid) const
{
    return index_.value(sid, -1);
}
