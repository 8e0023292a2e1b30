"""The layers of a drawing and its objects as plain values."""

from __future__ import annotations

import collections.abc
import ctypes
from typing import Any, Dict, Iterator, List, Optional, Union, overload

from . import _lib


# ---- layers and objects ----

class Layer:
    """One layer: .index, .name, .visible, .object_count and .objects (one dict per object,
    with every field of the drawing's description)."""

    __slots__ = ("index", "name", "visible", "object_count", "objects")

    def __init__(self, index: int, name: str, visible: bool, object_count: int,
                 objects: List[Dict[str, Any]]) -> None:
        self.index = index
        self.name = name
        self.visible = visible
        self.object_count = object_count
        self.objects = objects

    def __repr__(self) -> str:
        return "<drw.Layer %d %r%s, %d objects>" % (
            self.index, self.name, "" if self.visible else " (hidden)", self.object_count)

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Layer):
            return NotImplemented
        return (self.index, self.name, self.visible, self.objects) == (
            other.index, other.name, other.visible, other.objects)

    __hash__ = None  # type: ignore[assignment]


class Layers(collections.abc.Sequence):
    """The layers of a drawing in its order: index them by position or by name, iterate,
    len(), `name in layers`."""

    __slots__ = ("_layers",)

    def __init__(self, layers: List[Layer]) -> None:
        self._layers = layers

    def __len__(self) -> int:
        return len(self._layers)

    @overload
    def __getitem__(self, key: Union[int, str]) -> Layer: ...

    @overload
    def __getitem__(self, key: slice) -> List[Layer]: ...

    def __getitem__(self, key):
        if isinstance(key, str):
            for layer in self._layers:
                if layer.name == key:
                    return layer
            raise KeyError(key)
        return self._layers[key]

    def __contains__(self, item: object) -> bool:
        if isinstance(item, str):
            return any(layer.name == item for layer in self._layers)
        return item in self._layers

    def __iter__(self) -> Iterator[Layer]:
        return iter(self._layers)

    def names(self) -> List[str]:
        return [layer.name for layer in self._layers]

    def __repr__(self) -> str:
        return "<drw.Layers %r>" % self.names()


# ---- objects ----

def _text(value: Optional[bytes]) -> Optional[str]:
    return value.decode("utf-8", "replace") if value is not None else None


def _plain_object(o) -> Dict[str, Any]:
    """A drw_object as plain values, copied out of the document."""
    name = _lib.library().drw_kind_name(o.kind)
    points = [(o.points[i].x, o.points[i].y) for i in range(o.point_count)] if o.points else []
    item: Dict[str, Any] = {
        "layer": int(o.layer),
        "index": int(o.index),
        "kind": name.decode("ascii") if name else int(o.kind),
        "bounds": (o.bounds.x0, o.bounds.y0, o.bounds.x1, o.bounds.y1),
        "pen": {"style": int(o.pen.style), "width": o.pen.width, "color": int(o.pen.color)}
        if o.has_pen else None,
        "brush": {"style": int(o.brush.style), "color": int(o.brush.color),
                  "hatch": int(o.brush.hatch)} if o.has_brush else None,
        "points": points,
        "point_types": [int(o.point_types[i]) for i in range(o.point_count)]
        if o.point_types else None,
        "closed": bool(o.closed),
        "radii": (o.radius_x, o.radius_y),
        "angles": (o.start_angle, o.sweep_angle),
        "text": _text(o.text),
        "picture": None,
    }
    if o.text is not None:
        item.update(text_height=o.text_height, text_rotation=o.text_rotation,
                    text_alignment=int(o.text_alignment), text_face=_text(o.text_face),
                    text_weight=int(o.text_weight), text_italic=bool(o.text_italic))
    if o.picture_width > 0 and o.picture_height > 0:
        pixels = None
        if o.picture_pixels:
            row = o.picture_width * 3
            base = ctypes.cast(o.picture_pixels, ctypes.c_void_p).value
            pixels = b"".join(ctypes.string_at(base + y * o.picture_stride, row)
                              for y in range(o.picture_height))
        item["picture"] = {"width": int(o.picture_width), "height": int(o.picture_height),
                           "pixels": pixels}
    return item
