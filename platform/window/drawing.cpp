#include "platform/window/drawing.h"

#include <cstdio>
#include <cstring>

#include "platform/pc/vga.h"
#include "platform/window/frame_convert.h"
#include "platform/window/picture_scaler.h"
#include "platform/window/scaling.h"

namespace {

constexpr int FramePitch = ScreenWidth * 4;

struct DrawingState {
    SDL_Window* Window = nullptr;
    ScaleChoice Scale = ScaleChoice::Sharp;
    LookChoice Look = LookChoice::Clean;
    bool SquarePixels = false;
    bool OnSurface = false;
    // The renderer's way: the frame at 320 x 200, and sharp scaling's texture of the picture
    // at its full height, made again only when its size changes.
    SDL_Renderer* Renderer = nullptr;
    SDL_Texture* Texture = nullptr;
    SDL_Texture* SharpTexture = nullptr;
    int SharpWidth = 0;
    int SharpHeight = 0;
    // The surface's way: the surface last drawn on, to see when SDL has made a new one.
    SDL_Surface* Surface = nullptr;
    void* SurfacePixels = nullptr;
    int SurfaceWidth = 0;
    int SurfaceHeight = 0;
    bool WholeStale = true;
    ScalePlan Plan;
    uint32_t Frame[FramePixels] = {};
    char RendererName[160] = {};
};
DrawingState Drawing;

using GetGlString = const unsigned char* (*)(unsigned int);
constexpr unsigned int GlRendererString = 0x1F01;

// Whether the renderer just made draws with the CPU; its name goes into RendererName.
bool RendererIsSoftware()
{
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(Drawing.Renderer, &info) != 0)
        return false;
    const char* name = info.name ? info.name : "?";
    std::snprintf(Drawing.RendererName, sizeof Drawing.RendererName, "%s", name);
    if (SDL_strcmp(name, "software") == 0)
        return true;
    if (SDL_strncmp(name, "opengl", 6) != 0 || !SDL_GL_GetCurrentContext())
        return false;
    auto getString = reinterpret_cast<GetGlString>(SDL_GL_GetProcAddress("glGetString"));
    const char* gl = getString ? reinterpret_cast<const char*>(getString(GlRendererString)) : nullptr;
    if (!gl)
        return false;
    std::snprintf(Drawing.RendererName, sizeof Drawing.RendererName, "%s %s", name, gl);
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (SDL_strstr(gl, software))
            return true;
    return false;
}

void CloseRenderer()
{
    if (Drawing.SharpTexture)
        SDL_DestroyTexture(Drawing.SharpTexture);
    if (Drawing.Texture)
        SDL_DestroyTexture(Drawing.Texture);
    if (Drawing.Renderer)
        SDL_DestroyRenderer(Drawing.Renderer);
    Drawing.SharpTexture = nullptr;
    Drawing.Texture = nullptr;
    Drawing.Renderer = nullptr;
    Drawing.SharpWidth = Drawing.SharpHeight = 0;
}

bool OpenRenderer()
{
    Drawing.Renderer = SDL_CreateRenderer(Drawing.Window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!Drawing.Renderer)
        Drawing.Renderer = SDL_CreateRenderer(Drawing.Window, -1, 0);
    if (!Drawing.Renderer)
        Drawing.Renderer = SDL_CreateRenderer(Drawing.Window, -1, SDL_RENDERER_SOFTWARE);
    if (Drawing.Renderer)
        Drawing.Texture = SDL_CreateTexture(Drawing.Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                            ScreenWidth, ScreenHeight);
    if (!Drawing.Texture) {
        CloseRenderer();
        return false;
    }
    SDL_SetTextureScaleMode(Drawing.Texture,
                            Drawing.Scale == ScaleChoice::Smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    return true;
}

// The frame's texels are 32-bit ARGB; a surface of the same layout takes them as they are.
bool OpenSurface()
{
    // SDL would otherwise put the surface on an OpenGL texture, the very cost avoided here.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* surface = SDL_GetWindowSurface(Drawing.Window);
    if (!surface || (surface->format->format != SDL_PIXELFORMAT_RGB888 && surface->format->format != SDL_PIXELFORMAT_ARGB8888))
        return false;
    Drawing.OnSurface = true;
    Drawing.WholeStale = true;
    std::snprintf(Drawing.RendererName, sizeof Drawing.RendererName, "window surface %s",
                  SDL_GetPixelFormatName(surface->format->format));
    return true;
}

// The bars around the picture: up to four rectangles.
int BarsAround(const SDL_Rect& picture, int width, int height, SDL_Rect* bars)
{
    int count = 0;
    if (picture.y > 0)
        bars[count++] = {0, 0, width, picture.y};
    if (picture.y + picture.h < height)
        bars[count++] = {0, picture.y + picture.h, width, height - picture.y - picture.h};
    if (picture.x > 0)
        bars[count++] = {0, picture.y, picture.x, picture.h};
    if (picture.x + picture.w < width)
        bars[count++] = {picture.x + picture.w, picture.y, width - picture.x - picture.w, picture.h};
    return count;
}

// A size the renderer refused is not asked for again until the layout changes.
bool PrepareSharpTexture(int width, int height)
{
    if (width == Drawing.SharpWidth && height == Drawing.SharpHeight)
        return Drawing.SharpTexture != nullptr;
    if (Drawing.SharpTexture)
        SDL_DestroyTexture(Drawing.SharpTexture);
    Drawing.SharpTexture =
        SDL_CreateTexture(Drawing.Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    Drawing.SharpWidth = width;
    Drawing.SharpHeight = height;
    if (!Drawing.SharpTexture)
        return false;
    SDL_SetTextureScaleMode(Drawing.SharpTexture, SDL_ScaleModeNearest);
    return true;
}

// Sharp scaling in one copy: the row plan (and the column plan where the width is no whole
// multiple) is the CPU's, the rest is nearest-neighbour, which is exact at whole multiples.
// The CRT look's mask is the output's columns, so there the CPU makes every scaling's rows at
// the picture's full width.
bool DrawSharp(const PictureLayout& layout, const uint8_t* dac)
{
    bool crt = Drawing.Look == LookChoice::Crt;
    int width = layout.PrescaledWidth == layout.Width && !crt ? ScreenWidth : layout.Width;
    if (!PrepareSharpTexture(width, layout.Height))
        return false;
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(Drawing.SharpTexture, nullptr, &texels, &pitch) != 0)
        return false;
    ConvertFrameToArgb(dac, Drawing.Frame, FramePitch);
    PlanScaling(crt ? Drawing.Scale : ScaleChoice::Sharp, width, layout.Height, Drawing.Plan, Drawing.Look);
    ScalePicture(Drawing.Frame, Drawing.Plan, texels, pitch);
    SDL_UnlockTexture(Drawing.SharpTexture);
    return true;
}

void DrawWithRenderer(const uint8_t* dac)
{
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(Drawing.Renderer, &width, &height) != 0)
        SDL_GetWindowSize(Drawing.Window, &width, &height);
    PictureLayout layout = LayOutPicture(width, height, Drawing.Scale, Drawing.SquarePixels);
    if (layout.Width <= 0 || layout.Height <= 0)
        return;
    SDL_Rect picture{layout.X, layout.Y, layout.Width, layout.Height};
    SDL_Texture* shown = Drawing.SharpTexture;
    if ((Drawing.Scale != ScaleChoice::Sharp && Drawing.Look != LookChoice::Crt) || !DrawSharp(layout, dac)) {
        void* texels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(Drawing.Texture, nullptr, &texels, &pitch) != 0)
            return;
        ConvertFrameToArgb(dac, texels, pitch);
        SDL_UnlockTexture(Drawing.Texture);
        shown = Drawing.Texture;
    }
    SDL_Rect bars[4];
    if (int count = BarsAround(picture, width, height, bars)) {
        SDL_SetRenderDrawColor(Drawing.Renderer, 0, 0, 0, 255);
        SDL_RenderFillRects(Drawing.Renderer, bars, count);
    }
    SDL_RenderCopy(Drawing.Renderer, shown, nullptr, &picture);
    SDL_RenderPresent(Drawing.Renderer);
}

void DrawOnSurface(const uint8_t* dac)
{
    SDL_Surface* surface = SDL_GetWindowSurface(Drawing.Window);
    if (!surface)
        return;
    // A resize gives a new surface: its bars are drawn once, then only the picture changes.
    if (surface != Drawing.Surface || surface->pixels != Drawing.SurfacePixels || surface->w != Drawing.SurfaceWidth ||
        surface->h != Drawing.SurfaceHeight) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        Drawing.Surface = surface;
        Drawing.SurfacePixels = surface->pixels;
        Drawing.SurfaceWidth = surface->w;
        Drawing.SurfaceHeight = surface->h;
        Drawing.WholeStale = true;
    }
    PictureLayout layout = LayOutPicture(surface->w, surface->h, Drawing.Scale, Drawing.SquarePixels);
    if (layout.Width <= 0 || layout.Height <= 0)
        return;
    ConvertFrameToArgb(dac, Drawing.Frame, FramePitch);
    PlanScaling(Drawing.Scale, layout.Width, layout.Height, Drawing.Plan, Drawing.Look);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    uint8_t* corner = static_cast<uint8_t*>(surface->pixels) + ptrdiff_t(layout.Y) * surface->pitch + layout.X * 4;
    ScalePicture(Drawing.Frame, Drawing.Plan, corner, surface->pitch);
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    SDL_Rect picture{layout.X, layout.Y, layout.Width, layout.Height};
    if (Drawing.WholeStale ? SDL_UpdateWindowSurface(Drawing.Window) == 0
                           : SDL_UpdateWindowSurfaceRects(Drawing.Window, &picture, 1) == 0)
        Drawing.WholeStale = false;
}

} // namespace

bool OpenDrawing(SDL_Window* window, const WindowSettings& settings)
{
    Drawing.Window = window;
    Drawing.Scale = settings.Scale;
    Drawing.Look = settings.Look;
    Drawing.SquarePixels = settings.SquarePixels;
    if (settings.Render != RenderChoice::Surface && OpenRenderer()) {
        bool software = RendererIsSoftware();
        if (settings.Render == RenderChoice::Gpu || !software)
            return true;
        CloseRenderer();
    }
    if (OpenSurface())
        return true;
    // Where the surface cannot be had (Wayland has no window surface of its own), a renderer of
    // any kind will do; --render=gpu has had its renderer refused already.
    if (settings.Render == RenderChoice::Gpu || !OpenRenderer())
        return false;
    RendererIsSoftware();
    return true;
}

void DrawFrame(const uint8_t* dac)
{
    if (Drawing.OnSurface)
        DrawOnSurface(dac);
    else
        DrawWithRenderer(dac);
}

void RedrawWhole() { Drawing.WholeStale = true; }

void LargestDrawing(int& width, int& height)
{
    constexpr int LargestSurface = 8192;
    width = height = LargestSurface;
    SDL_RendererInfo info{};
    if (!Drawing.OnSurface && SDL_GetRendererInfo(Drawing.Renderer, &info) == 0) {
        width = info.max_texture_width;
        height = info.max_texture_height;
    }
}

bool DrawingOutputSize(int& width, int& height)
{
    if (!Drawing.OnSurface)
        return SDL_GetRendererOutputSize(Drawing.Renderer, &width, &height) == 0;
    SDL_GetWindowSizeInPixels(Drawing.Window, &width, &height);
    return true;
}

const char* DrawingPath() { return Drawing.OnSurface ? "surface" : "gpu"; }

const char* DrawingRenderer() { return Drawing.RendererName; }

void CloseDrawing()
{
    CloseRenderer();
    Drawing.Surface = nullptr;
}
