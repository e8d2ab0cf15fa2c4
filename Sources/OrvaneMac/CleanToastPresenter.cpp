#include "CleanToastPresenter.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickView>
#include <QScreen>
#include <QSurfaceFormat>
#include <QSvgRenderer>

#include "AppAssets.h"
#include "AppState.h"
#include "Spring.h"

namespace orvane {

namespace {

CleanToastPresenter* sharedPresenter = nullptr;

const QString kImageProviderId = QStringLiteral("toast");
const QString kAppIconId = QStringLiteral("app-icon");

// Every kind of line break becomes a space, so a copied paragraph still shows on one line.
QString oneLine(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : text)
        if (isLineBreak(c)) c = u' ';
    return text;
}

QFont linkFontForToast() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    return font;
}

// One of the project's symbol glyphs, drawn in a single colour.
QImage renderSymbol(const QString& name, const QColor& color, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/symbols/%1.svg").arg(name));
    if (!renderer.isValid()) return image;
    QSizeF fitted = renderer.viewBoxF().size();
    fitted.scale(QSizeF(size), Qt::KeepAspectRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF corner((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2);
    renderer.render(&painter, QRectF(corner, fitted));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

// The card's pictures: "app-icon", and "symbol/<name>/<rrggbb>" for a glyph
// tinted in one colour. Tinting here rather than with a shader effect keeps
// the glyphs visible under the software renderer too.
class ToastImageProvider : public QQuickImageProvider {
public:
    explicit ToastImageProvider(std::shared_ptr<const QImage> appIcon)
        : QQuickImageProvider(QQuickImageProvider::Image), appIcon_(std::move(appIcon)) {}

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override {
        const QSize target(requestedSize.width() > 0 ? requestedSize.width() : 64,
                           requestedSize.height() > 0 ? requestedSize.height() : 64);
        QImage image;
        if (id == kAppIconId) {
            const QImage icon = appIcon_->isNull() ? AppAssets::image(AppAssets::appIconName) : *appIcon_;
            image = icon.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            image.setDevicePixelRatio(1);
        } else if (const QStringList parts = id.split(u'/'); parts.size() == 3 && parts[0] == u"symbol") {
            image = renderSymbol(parts[1], QColor(u'#' + parts[2]), target);
        }
        if (size) *size = image.size();
        return image;
    }

private:
    std::shared_ptr<const QImage> appIcon_;
};

QUrl toastImageUrl(const QString& id) { return QUrl(QStringLiteral("image://%1/%2").arg(kImageProviderId, id)); }

}  // namespace

QRect toastFrame(const QRect& availableGeometry, QSize size) {
    return QRect(availableGeometry.x() + availableGeometry.width() - size.width() - 18, availableGeometry.y() + 10,
                 size.width(), size.height());
}

Qt::WindowFlags toastWindowFlags(bool acceptsMouse) {
    Qt::WindowFlags flags =
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
    if (!acceptsMouse) flags |= Qt::WindowTransparentForInput;
    return flags;
}

QRect toastScreenArea() {
    QScreen* screen = nullptr;
    if (QWindow* focused = QGuiApplication::focusWindow()) screen = focused->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty()) screen = QGuiApplication::screens().constFirst();
    return screen ? screen->availableGeometry() : QRect(0, 0, 0, 0);
}

// ---- view model --------------------------------------------------------------

CleanToastViewModel::CleanToastViewModel(const LinkCleaningResult& result, bool hasCleanAction,
                                         const LocalizedStrings& strings, QObject* parent)
    : QObject(parent),
      hasCleanButton_(hasCleanAction),
      title_(hasCleanAction ? strings.choose(QStringLiteral("Trackers found"), QStringLiteral("Tracker gefunden"))
                            : strings.choose(QStringLiteral("Cleaned"), QStringLiteral("Bereinigt"))),
      badgeText_(strings.removedCount(static_cast<std::int64_t>(result.removedItems.size()))),
      linkFont_(linkFontForToast()),
      cleanButtonText_(hasCleanAction ? strings.choose(QStringLiteral("Clean Link"), QStringLiteral("Link bereinigen"))
                                      : QString()) {
    // The line shows a few dozen characters; eliding a long text (a copied
    // document) in full would stall the application, so only its ends are measured.
    QString text = fromEngineText(result.cleanedText);
    constexpr qsizetype kEnd = 512;
    if (text.size() > 2 * kEnd) text = text.left(kEnd) + QChar(0x2026) + text.right(kEnd);
    linkText_ = QFontMetricsF(linkFont_).elidedText(oneLine(text), Qt::ElideMiddle, linkLineWidth);
}

QUrl CleanToastViewModel::cleanButtonSymbol() const {
    return toastImageUrl(QStringLiteral("symbol/wand.and.sparkles/ffffff"));
}

QUrl CleanToastViewModel::appIconSource() const { return toastImageUrl(kAppIconId); }

void CleanToastViewModel::clean() {
    if (cleaned_ || !cleanAction_) return;
    cleaned_ = true;
    cleanAction_();
}

// ---- presenter ---------------------------------------------------------------

CleanToastPresenter::CleanToastPresenter(Scheduler& scheduler, AppState& appState, QObject* parent)
    : QObject(parent), scheduler_(scheduler), appState_(appState) {}

CleanToastPresenter::~CleanToastPresenter() {
    if (sharedPresenter == this) sharedPresenter = nullptr;
    dismissals_.clear();
    // The windows go before the engine they were built with (a child of this object).
    delete panel_.data();
    for (const QPointer<QQuickView>& window : std::as_const(retired_)) delete window.data();
}

CleanToastPresenter* CleanToastPresenter::shared() { return sharedPresenter; }

void CleanToastPresenter::setShared(CleanToastPresenter* presenter) { sharedPresenter = presenter; }

void CleanToastPresenter::show(const LinkCleaningResult& result) { show(result, nullptr); }

void CleanToastPresenter::showTrackerWarning(const LinkCleaningResult& result, std::function<void()> cleanAction) {
    // Without an action there would be nothing for the button to do.
    if (!cleanAction) cleanAction = [] {};
    show(result, std::move(cleanAction));
}

void CleanToastPresenter::setAppIcon(const QImage& icon) { *appIcon_ = icon; }

QQuickWindow* CleanToastPresenter::window() const { return panel_.data(); }

CleanToastViewModel* CleanToastPresenter::viewModel() const {
    return panel_ ? panel_->findChild<CleanToastViewModel*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void CleanToastPresenter::show(const LinkCleaningResult& result, std::function<void()> action) {
    const bool warning = static_cast<bool>(action);
    // Built now, so the texts follow the language setting as it is at this moment.
    auto model = std::make_unique<CleanToastViewModel>(result, warning, appState_.strings());
    CleanToastViewModel* shown = model.get();
    QQuickView* window = present(std::move(model));
    if (!warning) return;

    // The clean action normally raises the cleaned notice, which replaces the
    // warning at once. Only the warning's own window is taken away here, so
    // that the notice stays for its full time.
    shown->setCleanAction([self = QPointer<CleanToastPresenter>(this), action = std::move(action),
                           own = QPointer<QQuickView>(window)] {
        action();
        if (!self || !own || self->panel_ != own) return;
        self->orderOut(own);
        self->panel_ = nullptr;
    });
}

QQuickView* CleanToastPresenter::present(std::unique_ptr<CleanToastViewModel> model) {
    const ToastParameters parameters = model->parameters();
    const QUuid token = QUuid::createUuid();
    currentToastId_ = token;

    QQuickView* window = createWindow(std::move(model));
    window->setGeometry(toastFrame(toastScreenArea(), parameters.size));
    if (panel_) orderOut(panel_);
    panel_ = window;
    // show(), never raise(): raising would activate the application.
    window->show();

    const std::uint64_t key = nextDismissal_++;
    const Seconds duration = std::chrono::nanoseconds(static_cast<std::int64_t>(parameters.durationNanoseconds));
    dismissals_[key] = scheduler_.scheduleOnce(
        duration, [self = QPointer<CleanToastPresenter>(this), token, captured = QPointer<QQuickView>(window), key] {
            if (!self) return;
            self->dismissals_.erase(key);
            // A newer toast has taken over, or this one is gone already.
            if (self->currentToastId_ != token || self->panel_ != captured) return;
            if (captured) self->orderOut(captured);
            self->panel_ = nullptr;
        });
    return window;
}

QQuickView* CleanToastPresenter::createWindow(std::unique_ptr<CleanToastViewModel> model) {
    const QSize size = model->parameters().size;
    auto* window = new QQuickView(engine(), nullptr);
    window->setTitle(QStringLiteral("Orvane"));
    window->setFlags(toastWindowFlags(model->parameters().acceptsMouse));
    // Translucency has to be asked for before the platform window exists.
    QSurfaceFormat format = window->format();
    format.setAlphaBufferSize(8);
    window->setFormat(format);
    window->setColor(Qt::transparent);
    window->setMinimumSize(size);
    window->setMaximumSize(size);
    window->setResizeMode(QQuickView::SizeRootObjectToView);

    CleanToastViewModel* shown = model.release();
    shown->setParent(window);
    window->setInitialProperties({{QStringLiteral("toast"), QVariant::fromValue<QObject*>(shown)}});
    window->setSource(QUrl(QStringLiteral("qrc:/qml/CleanToastView.qml")));
    return window;
}

void CleanToastPresenter::orderOut(QQuickView* window) {
    window->hide();
    // Deleted later: the window may be in the middle of the click that replaced it.
    window->deleteLater();
    retired_.removeAll(nullptr);
    retired_.append(window);
}

QQmlEngine* CleanToastPresenter::engine() {
    if (!engine_) {
        registerSpringsForQml();
        engine_ = new QQmlEngine(this);
        engine_->addImageProvider(kImageProviderId, new ToastImageProvider(appIcon_));
    }
    return engine_;
}

}  // namespace orvane
