/* A Wayland client of the tests: one xdg-shell toplevel with a given title and app id, whose every
 * pel follows a known pattern over a base colour, redrawn at whatever size the compositor asks for.
 * It runs until it is killed.
 *
 *   wl_window TITLE APP_ID RRGGBB WIDTH HEIGHT
 *
 * The pel at (x, y) of the window is the base colour with x added to red, y to green and x ^ y to
 * blue, each modulo 256, so that a capture from a wrong place or in a wrong size shows. */
#define _GNU_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

struct window {
  struct wl_shm* shm;
  struct wl_compositor* compositor;
  struct xdg_wm_base* wm_base;
  struct wl_surface* surface;
  struct xdg_surface* xdg_surface;
  struct xdg_toplevel* toplevel;
  struct wl_buffer* buffer;
  int width, height;           /* the size drawn */
  int next_width, next_height; /* the size the compositor asked for; 0: ours to choose */
  uint32_t base;
};

static void on_global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                      uint32_t version) {
  struct window* w = data;
  (void)version;
  if (strcmp(interface, wl_shm_interface.name) == 0)
    w->shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  else if (strcmp(interface, wl_compositor_interface.name) == 0)
    w->compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
  else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
    w->wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
}
static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

static void on_ping(void* data, struct xdg_wm_base* base, uint32_t serial) {
  (void)data;
  xdg_wm_base_pong(base, serial);
}
static const struct xdg_wm_base_listener wm_base_listener = {on_ping};

static struct wl_buffer* draw(struct window* w) {
  const int stride = w->width * 4;
  const size_t size = (size_t)stride * w->height;
  const int fd = memfd_create("wl_window", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, (off_t)size) != 0) exit(1);
  uint8_t* pels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pels == MAP_FAILED) exit(1);
  const unsigned r0 = w->base >> 16 & 0xFF, g0 = w->base >> 8 & 0xFF, b0 = w->base & 0xFF;
  for (int y = 0; y < w->height; ++y) {
    for (int x = 0; x < w->width; ++x) {
      uint8_t* p = pels + (size_t)y * stride + 4 * (size_t)x; /* XRGB8888: B, G, R, X in memory */
      p[0] = (uint8_t)(b0 + (x ^ y));
      p[1] = (uint8_t)(g0 + y);
      p[2] = (uint8_t)(r0 + x);
      p[3] = 0xFF;
    }
  }
  munmap(pels, size);
  struct wl_shm_pool* pool = wl_shm_create_pool(w->shm, fd, (int32_t)size);
  struct wl_buffer* buffer =
      wl_shm_pool_create_buffer(pool, 0, w->width, w->height, stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

static void on_surface_configure(void* data, struct xdg_surface* surface, uint32_t serial) {
  struct window* w = data;
  xdg_surface_ack_configure(surface, serial);
  const int width = w->next_width > 0 ? w->next_width : w->width;
  const int height = w->next_height > 0 ? w->next_height : w->height;
  if (w->buffer != NULL && width == w->width && height == w->height) {
    wl_surface_commit(w->surface);
    return;
  }
  w->width = width, w->height = height;
  if (w->buffer != NULL) wl_buffer_destroy(w->buffer);
  w->buffer = draw(w);
  wl_surface_attach(w->surface, w->buffer, 0, 0);
  wl_surface_damage(w->surface, 0, 0, width, height);
  wl_surface_commit(w->surface);
}
static const struct xdg_surface_listener surface_listener = {on_surface_configure};

static void on_toplevel_configure(void* data, struct xdg_toplevel* toplevel, int32_t width,
                                  int32_t height, struct wl_array* states) {
  struct window* w = data;
  (void)toplevel, (void)states;
  w->next_width = width, w->next_height = height;
}
static void on_toplevel_close(void* data, struct xdg_toplevel* toplevel) {
  (void)data, (void)toplevel;
  exit(0);
}
/* Events of later versions than the one bound; never sent. */
static void on_toplevel_bounds(void* data, struct xdg_toplevel* toplevel, int32_t width,
                               int32_t height) {
  (void)data, (void)toplevel, (void)width, (void)height;
}
static void on_toplevel_capabilities(void* data, struct xdg_toplevel* toplevel,
                                     struct wl_array* capabilities) {
  (void)data, (void)toplevel, (void)capabilities;
}
static const struct xdg_toplevel_listener toplevel_listener = {
    on_toplevel_configure, on_toplevel_close, on_toplevel_bounds, on_toplevel_capabilities};

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: wl_window TITLE APP_ID RRGGBB WIDTH HEIGHT\n");
    return 2;
  }
  struct window w = {0};
  w.base = (uint32_t)strtoul(argv[3], NULL, 16);
  w.width = atoi(argv[4]), w.height = atoi(argv[5]);
  struct wl_display* display = wl_display_connect(NULL);
  if (display == NULL) {
    fprintf(stderr, "wl_window: no Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, &w);
  wl_display_roundtrip(display);
  if (w.shm == NULL || w.compositor == NULL || w.wm_base == NULL) {
    fprintf(stderr, "wl_window: the compositor lacks wl_shm, wl_compositor or xdg_wm_base\n");
    return 1;
  }
  xdg_wm_base_add_listener(w.wm_base, &wm_base_listener, &w);
  w.surface = wl_compositor_create_surface(w.compositor);
  w.xdg_surface = xdg_wm_base_get_xdg_surface(w.wm_base, w.surface);
  xdg_surface_add_listener(w.xdg_surface, &surface_listener, &w);
  w.toplevel = xdg_surface_get_toplevel(w.xdg_surface);
  xdg_toplevel_add_listener(w.toplevel, &toplevel_listener, &w);
  xdg_toplevel_set_title(w.toplevel, argv[1]);
  xdg_toplevel_set_app_id(w.toplevel, argv[2]);
  wl_surface_commit(w.surface);
  while (wl_display_dispatch(display) != -1) {
  }
  return 0;
}
