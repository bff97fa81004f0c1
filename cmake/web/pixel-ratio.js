// The canvas's pixels per CSS pixel: the device's ratio, at most
// Module.maxPixelRatio (the page's setting; none means the device's own).
// SDL sizes the canvas's drawing buffer with it, at start and on resizes.
mergeInto(LibraryManager.library, {
  emscripten_get_device_pixel_ratio: function () {
    var ratio = (typeof devicePixelRatio == "number" && devicePixelRatio) || 1;
    var cap = Module["maxPixelRatio"];
    return cap > 0 ? Math.min(ratio, cap) : ratio;
  },
});
