#include "TextRenderer.h"

#include "DisplayScale.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

namespace bekit {

namespace {

std::mutex sTextLock;

// The family labels are set in; fontconfig adds the fonts for what it lacks, character by
// character.
constexpr const char* kFamily = "DejaVu Sans";

int32 PixelSize(float size)
{
	return std::max<int32>(1, std::min<int32>(1000, int32(std::lround(size))));
}

// Text as a single line: a line break in a label is a character, not a second line.
std::string OneLine(const char* text)
{
	std::string line(text);
	for (char& c : line) {
		if (c == '\n' || c == '\r' || c == '\t')
			c = ' ';
	}
	return line;
}

}  // namespace

struct TextRenderer::Impl {
	PangoFontMap* fontMap = nullptr;
	PangoContext* context = nullptr;
	// Unhinted: the font's own ascent and descent, which hinting would round outwards.
	PangoContext* metricsContext = nullptr;
	std::map<int32, PangoFontDescription*> fonts;
	std::map<int32, std::tuple<float, float, float>> heights;
	std::map<std::pair<int32, std::string>, float> widths;
	using ImageKey = std::tuple<int32, uint32, int32, std::string>;
	std::map<ImageKey, std::shared_ptr<const TextImage>> images;

	void Initialise()
	{
		if (context != nullptr)
			return;
		fontMap = pango_cairo_font_map_new();
		context = pango_font_map_create_context(fontMap);
		// Grey antialiasing and hinted metrics: crisp stems on any screen, whole-pixel advances.
		cairo_font_options_t* options = cairo_font_options_create();
		cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
		cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
		cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
		pango_cairo_context_set_font_options(context, options);
		metricsContext = pango_font_map_create_context(fontMap);
		cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
		cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
		pango_cairo_context_set_font_options(metricsContext, options);
		cairo_font_options_destroy(options);
		pango_context_set_round_glyph_positions(context, TRUE);
		// Loads the base font, its metrics and fontconfig's cache now rather than at the first
		// label: at the size labels have (12 logical pixels) on this display.
		int32 px = PixelSize(12 * DisplayScale::Factor());
		Width("Ag", px);
		Height(px);
	}

	PangoFontDescription* Font(int32 px)
	{
		auto it = fonts.find(px);
		if (it != fonts.end())
			return it->second;
		PangoFontDescription* font = pango_font_description_from_string(kFamily);
		pango_font_description_set_absolute_size(font, double(px) * PANGO_SCALE);
		fonts[px] = font;
		return font;
	}

	PangoLayout* Layout(const std::string& text, int32 px, int32 maxWidth)
	{
		Initialise();
		PangoLayout* layout = pango_layout_new(context);
		pango_layout_set_font_description(layout, Font(px));
		pango_layout_set_single_paragraph_mode(layout, TRUE);
		if (maxWidth >= 0) {
			pango_layout_set_width(layout, maxWidth * PANGO_SCALE);
			pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
		}
		pango_layout_set_text(layout, text.data(), int(text.size()));
		return layout;
	}

	float Width(const std::string& text, int32 px)
	{
		auto key = std::make_pair(px, text);
		auto it = widths.find(key);
		if (it != widths.end())
			return it->second;
		PangoLayout* layout = Layout(text, px, -1);
		PangoRectangle logical;
		pango_layout_get_extents(layout, nullptr, &logical);
		g_object_unref(layout);
		float width = float(logical.width) / PANGO_SCALE;
		// Strings measured are few; a runaway caller must not grow this for ever.
		if (widths.size() > 8192)
			widths.clear();
		widths[key] = width;
		return width;
	}

	// Ascent and descent are the base font's, whole pixels (the ascent rounded up, the descent
	// down), so that every label of one size shares its baseline whatever fonts its
	// characters come from.
	std::tuple<float, float, float> Height(int32 px)
	{
		auto it = heights.find(px);
		if (it != heights.end())
			return it->second;
		Initialise();
		PangoFontMetrics* metrics =
			pango_context_get_metrics(metricsContext, Font(px), pango_language_from_string("en"));
		float a = std::ceil(float(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE);
		float d = std::floor(float(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE);
		float h = std::ceil(float(pango_font_metrics_get_height(metrics)) / PANGO_SCALE);
		pango_font_metrics_unref(metrics);
		if (a <= 0)
			a = std::ceil(float(px) * 0.8f);
		if (d <= 0)
			d = std::ceil(float(px) * 0.25f);
		auto result = std::make_tuple(a, d, std::max(0.0f, h - a - d));
		heights[px] = result;
		return result;
	}
};

TextRenderer& TextRenderer::Get()
{
	// Never deleted, so threads still running at exit do not find it destroyed.
	static TextRenderer* sRenderer = new TextRenderer();
	return *sRenderer;
}

namespace {
std::once_flag sPrepareOnce;
std::shared_future<void> sPrepared;
}  // namespace

void TextRenderer::Prepare()
{
	// A second caller blocks here until sPrepared is set, though not until the font is found, so
	// AwaitPrepared() has a valid future to wait on.
	std::call_once(sPrepareOnce, [] {
		std::packaged_task<void()> task([] {
			std::lock_guard<std::mutex> guard(sTextLock);
			Get().Lock().Initialise();
		});
		sPrepared = task.get_future().share();
		std::thread(std::move(task)).detach();
	});
}

void TextRenderer::AwaitPrepared()
{
	Prepare();
	sPrepared.wait();
}

TextRenderer::Impl& TextRenderer::Lock()
{
	static Impl* sImpl = new Impl();
	return *sImpl;
}

float TextRenderer::StringWidth(const char* text, float size)
{
	if (text == nullptr || *text == '\0')
		return 0;
	std::lock_guard<std::mutex> guard(sTextLock);
	return Lock().Width(OneLine(text), PixelSize(size));
}

void TextRenderer::GetHeight(float size, float* ascent, float* descent, float* leading)
{
	std::lock_guard<std::mutex> guard(sTextLock);
	auto [a, d, l] = Lock().Height(PixelSize(size));
	if (ascent)
		*ascent = a;
	if (descent)
		*descent = d;
	if (leading)
		*leading = l;
}

TextReport TextRenderer::Inspect(const char* text, float size, float maxWidth)
{
	TextReport report;
	if (text == nullptr || *text == '\0')
		return report;
	std::lock_guard<std::mutex> guard(sTextLock);
	PangoLayout* layout = Lock().Layout(OneLine(text), PixelSize(size),
		maxWidth >= 0 ? int32(std::floor(maxWidth)) : -1);
	PangoRectangle logical;
	pango_layout_get_extents(layout, nullptr, &logical);
	report.unknownGlyphs = pango_layout_get_unknown_glyphs_count(layout);
	report.ellipsized = pango_layout_is_ellipsized(layout);
	report.width = float(logical.width) / PANGO_SCALE;
	g_object_unref(layout);
	return report;
}

std::shared_ptr<const TextImage> TextRenderer::Render(const char* text, float size, rgb_color color,
	float maxWidth)
{
	if (text == nullptr || *text == '\0')
		return nullptr;
	std::lock_guard<std::mutex> guard(sTextLock);
	Impl& impl = Lock();
	std::string line = OneLine(text);
	int32 px = PixelSize(size);
	// Only a text that does not fit is laid out to a width: every other draw of it shares one image.
	int32 limit = -1;
	if (maxWidth >= 0 && impl.Width(line, px) > maxWidth)
		limit = std::max<int32>(0, int32(std::floor(maxWidth)));
	uint32 argb = (uint32(color.red) << 16) | (uint32(color.green) << 8) | uint32(color.blue);
	Impl::ImageKey key{px, argb, limit, line};
	auto it = impl.images.find(key);
	if (it != impl.images.end())
		return it->second;

	PangoLayout* layout = impl.Layout(line, px, limit);
	PangoRectangle ink, logical;
	pango_layout_get_pixel_extents(layout, &ink, &logical);
	int32 baseline = pango_layout_get_baseline(layout) / PANGO_SCALE;
	int32 x0 = std::min(ink.x, logical.x), y0 = std::min(ink.y, logical.y);
	int32 x1 = std::max(ink.x + ink.width, logical.x + logical.width);
	int32 y1 = std::max(ink.y + ink.height, logical.y + logical.height);
	auto image = std::make_shared<TextImage>();
	image->left = x0;
	image->ascent = baseline - y0;
	image->width = std::max<int32>(0, x1 - x0);
	image->height = std::max<int32>(0, y1 - y0);
	image->advance = float(logical.width);
	if (image->width > 0 && image->height > 0) {
		cairo_surface_t* surface =
			cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image->width, image->height);
		cairo_t* cr = cairo_create(surface);
		cairo_set_source_rgb(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0);
		cairo_move_to(cr, -x0, -y0);
		pango_cairo_show_layout(cr, layout);
		cairo_destroy(cr);
		cairo_surface_flush(surface);
		image->pixels.resize(size_t(image->width) * size_t(image->height));
		const uint8* data = cairo_image_surface_get_data(surface);
		int stride = cairo_image_surface_get_stride(surface);
		for (int32 y = 0; y < image->height; y++)
			std::memcpy(image->pixels.data() + size_t(y) * size_t(image->width),
				data + size_t(y) * size_t(stride), size_t(image->width) * 4);
		cairo_surface_destroy(surface);
	}
	g_object_unref(layout);
	// Labels are few; a runaway caller drawing ever new strings must not grow this for ever.
	if (impl.images.size() > 4096)
		impl.images.clear();
	impl.images[key] = image;
	return image;
}

}  // namespace bekit
