/*
 * Holds the GLSL text of four vertex and fragment pairs: lit meshes, shadow depth, sky gradient
 * and overlay. The shadow pair lays down depth as seen from the light, and the mesh pair then
 * projects its fragments with the same light matrix and compares them with that depth. The overlay
 * pair draws text, particles and rectangles with one program, choosing by a mode number carried in
 * the vertices.
 */
#pragma once
// GLSL ES 3.00 sources of the renderer's programs (used by Renderer.cpp only).
//
// Attribute locations shared by the mesh and shadow programs: 0 position,
// 1 normal, 2..5 model matrix columns, 6 colour, 7 emissive (per instance).

namespace dr::shaders {

// The normal leaves this stage without unit length. With a y scale of 0.1, (0, 1, 0) is divided by
// 0.01 and multiplied by a column of length 0.1, which gives length 10, so the fragment stage has
// to normalize it. The 1e-12 floor prevents a division by zero when an axis is scaled to nothing.
inline constexpr const char* kMeshVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aModel0;
layout(location = 3) in vec4 aModel1;
layout(location = 4) in vec4 aModel2;
layout(location = 5) in vec4 aModel3;
layout(location = 6) in vec4 aColor;
layout(location = 7) in vec4 aEmissive;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
out vec3 vNormal;
out vec3 vWorld;
out vec4 vColor;
out vec4 vEmissive;
out vec4 vShadow;
void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    // Model matrices are translation * rotation * scale: the inverse transpose
    // of R * S is R * S^-1 = M * S^-2, and S^2 is each column's squared length.
    mat3 m = mat3(model);
    vNormal = m * (aNormal / max(vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2])), vec3(1e-12)));
    vColor = aColor;
    vEmissive = aEmissive;
    vShadow = uLightViewProj * world;
    gl_Position = uViewProj * world;
}
)";

// An emissive w above 0.5 marks an unlit instance and returns before any lighting. Shadow averages
// nine comparisons spaced 1.5 texels apart and counts points outside the map as lit. Its bias
// grows as the surface turns away from the light, from 0.0006 at ndl 1 to 0.0025 at ndl 0. A fully
// shadowed point keeps 0.35 of its direct light but loses its specular.
inline constexpr const char* kMeshFragment = R"(#version 300 es
precision highp float;
precision highp sampler2DShadow;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uEye;
uniform int uShadows;
uniform sampler2DShadow uShadowMap;
uniform vec2 uShadowTexel;
in vec3 vNormal;
in vec3 vWorld;
in vec4 vColor;
in vec4 vEmissive;
in vec4 vShadow;
out vec4 oColor;

float Shadow(float ndl) {
    vec3 p = vShadow.xyz / vShadow.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float bias = mix(0.0025, 0.0006, ndl);
    float lit = 0.0;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            lit += texture(uShadowMap, vec3(p.xy + vec2(float(x), float(y)) * uShadowTexel * 1.5, p.z - bias));
    return lit / 9.0;
}

void main() {
    if (vEmissive.w > 0.5) {
        oColor = vec4(vColor.rgb + vEmissive.rgb, vColor.a);
        return;
    }
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 l = -normalize(uLightDirection);
    vec3 v = normalize(uEye - vWorld);
    float ndl = max(dot(n, l), 0.0);
    float shadow = uShadows == 1 ? Shadow(ndl) : 1.0;
    // Softened shadow: never fully black, the ambient carries the shaded side.
    float direct = ndl * mix(0.35, 1.0, shadow);
    vec3 ambient = uAmbient * (0.8 + 0.2 * n.y);
    vec3 h = normalize(l + v);
    float specular = pow(max(dot(n, h), 0.0), 40.0) * 0.22 * shadow;
    float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0) * 0.12;
    vec3 color = vColor.rgb * (ambient + uLightColor * direct) + uLightColor * specular + rim + vEmissive.rgb;
    oColor = vec4(color, vColor.a);
}
)";

// The matrix must equal the uLightViewProj given to the mesh program, or the lookup would compare
// depths from different spaces.
inline constexpr const char* kShadowVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec4 aModel0;
layout(location = 3) in vec4 aModel1;
layout(location = 4) in vec4 aModel2;
layout(location = 5) in vec4 aModel3;
uniform mat4 uLightViewProj;
void main() {
    gl_Position = uLightViewProj * mat4(aModel0, aModel1, aModel2, aModel3) * vec4(aPosition, 1.0);
}
)";

// The body is empty because rasterization stores the depth by itself.
inline constexpr const char* kShadowFragment = R"(#version 300 es
precision mediump float;
void main() {}
)";

// Vertex ids 0, 1 and 2 give (-1, -1), (3, -1) and (-1, 3), so no vertex buffer is needed.
inline constexpr const char* kSkyVertex = R"(#version 300 es
out float vHeight;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vHeight = p.y * 0.5 + 0.5;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// smoothstep eases the blend at both ends: a quarter of the way up, t is 0.156 rather than 0.25.
inline constexpr const char* kSkyFragment = R"(#version 300 es
precision mediump float;
uniform vec4 uTop;
uniform vec4 uBottom;
in float vHeight;
out vec4 oColor;
void main() {
    float t = smoothstep(0.0, 1.0, clamp(vHeight, 0.0, 1.0));
    oColor = vec4(mix(uBottom.rgb, uTop.rgb, t), 1.0);
}
)";

// The fragment stage rounds the interpolated mode, so the vertices of a triangle must agree on it.
// For text, an extra.y of 0.2 moves the outline's outer edge to distance 0.3 while the fill edge
// stays at 0.5.
inline constexpr const char* kOverlayVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aColor2;
layout(location = 4) in vec4 aExtra;
uniform mat4 uMatrix;
out vec2 vUv;
out vec4 vColor;
out vec4 vColor2;
out vec4 vExtra;
void main() {
    vUv = aUv;
    vColor = aColor;
    vColor2 = aColor2;
    vExtra = aExtra;
    gl_Position = uMatrix * vec4(aPosition, 1.0);
}
)";

// Modes: 0 flat, 1 distance-field text (outline edge in extra.y), 2 round
// particle, 3 rounded rect, 4 rounded rect times texture. Rects carry their
// pixel offset from the centre in color2.xy, half size in extra.yz, radius in
// extra.w.
inline constexpr const char* kOverlayFragment = R"(#version 300 es
precision highp float;
uniform sampler2D uTexture;
in vec2 vUv;
in vec4 vColor;
in vec4 vColor2;
in vec4 vExtra;
out vec4 oColor;
void main() {
    vec4 texel = texture(uTexture, vUv);
    float d = texel.r;
    float w = max(fwidth(d) * 0.7, 0.002);
    int mode = int(vExtra.x + 0.5);
    vec4 c = vColor;
    if (mode == 1) {
        float fill = smoothstep(0.5 - w, 0.5 + w, d);
        if (vExtra.y > 0.0) {
            float e = 0.5 - vExtra.y;
            float edge = smoothstep(e - w, e + w, d);
            c = vec4(mix(vColor2.rgb, vColor.rgb, fill), mix(vColor2.a * edge, vColor.a, fill));
        } else {
            c.a *= fill;
        }
    } else if (mode == 2) {
        float r = length(vUv - 0.5) * 2.0;
        c.a *= 1.0 - smoothstep(0.6, 1.0, r);
    } else if (mode >= 3) {
        vec2 b = vExtra.yz;
        float radius = vExtra.w;
        vec2 q = abs(vColor2.xy) - b + radius;
        float dist = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
        c.a *= clamp(0.5 - dist, 0.0, 1.0);
        if (mode == 4) c *= texel;
    }
    if (c.a <= 0.004) discard;
    oColor = c;
}
)";

} // namespace dr::shaders
