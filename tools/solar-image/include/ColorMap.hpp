#pragma once
// Label map: a solar image of unsigned colours whose null colour is 0. Adds the
// morphology that cleans a segmentation map (flat or following the sphere),
// connected-component labelling, small-region removal, nearest-label
// interpolation and its own header fields.

#include <cstddef>
#include <vector>

#include "Coordinates.hpp"
#include "SunImage.hpp"

namespace solarimage {

class ColorMap : public SunImage<unsigned> {
public:
  explicit ColorMap(unsigned width = 0, unsigned height = 0);
  explicit ColorMap(const SunImage<unsigned>& image);
  ColorMap(const ColorMap&) = default;
  ColorMap& operator=(const ColorMap&) = default;
  ~ColorMap() override;

  using SunImage<unsigned>::interpolate;
  // The colour with the largest summed bilinear weight among the four neighbours.
  unsigned interpolate(float x, float y) const override;

  // RSUN_OBS / CDELT1 before R_SUN; no radius ends the program with exit code 1.
  void loadHeaderFields() override;
  void storeHeaderFields() override;

  // Flat morphology by a disc of radius pixels: erode gives pixels of colour c
  // near other colours that colour; dilate grows colour c.
  void erode(double radius, unsigned color);
  void dilate(double radius, unsigned color);
  // The same on the solar disk, the disc foreshortened toward the limb; radius
  // in pixels at the disk centre. Centres and writes stay inside the image.
  void erodeOnDisk(double radius, unsigned color);
  void dilateOnDisk(double radius, unsigned color);

  // Relabels every 4-connected component of colour c (linear neighbours) as
  // c + 1, c + 2, ... in raster order; returns the number of components.
  unsigned colorizeConnectedComponents(unsigned color);
  // Flood fill from seed with the new colour; returns the pixels changed.
  unsigned propagateColor(unsigned newColor, std::size_t seed);

  // Removes colours whose area is below minimum: square arcseconds, or
  // deprojected area in disk-centre pixels.
  void removeSmallRegionsRawArea(double minimum);
  void removeSmallRegions(double minimum);

  // One HCC point per row of a circle of radius pixels drawn at the disk centre.
  std::vector<HCC> diskElement(double radius) const;
  // The element moved to the centre pixel's place on the sphere, as pixel rows
  // clipped to the image; empty off the disk.
  std::vector<PixLoc> diskNeighbourhood(const PixLoc& centre, const std::vector<HCC>& element) const;

private:
  // The one body of erode and dilate; Operation says which centres qualify and
  // what they paint.
  template <class Operation>
  void flatMorphology(double radius, unsigned color);
  template <class Qualifies, class Paint>
  void onDisk(double radius, Qualifies qualifies, Paint paint);
  // True when the circle of the on-disk element lies wholly beyond the limb.
  bool elementMissesTheSun(double radius) const;
};

}  // namespace solarimage
