// The members' pictures, loaded once each from the service, the newest AVATAR_LIMIT kept.

export const AVATAR_LIMIT = 48;

export const validAvatar = (id) => typeof id === 'string' && /^[0-9a-fA-F-]{36}$/.test(id);

// origin: the service's origin ('' for none); makeImage: a new Image.
// Returns avatar(id): its { image, loaded }, or null for an invalid id or no origin.
export function createAvatars({ origin, makeImage }) {
  const avatars = new Map();
  return function avatar(id) {
    if (!validAvatar(id) || !origin) return null;
    let entry = avatars.get(id);
    if (entry) return entry;
    const image = makeImage();
    entry = { image, loaded: false };
    image.onload = () => {
      entry.loaded = true;
    };
    image.onerror = () => {};
    image.src = `${origin}/api/network-avatar/${id}`;
    avatars.set(id, entry);
    if (avatars.size > AVATAR_LIMIT) avatars.delete(avatars.keys().next().value);
    return entry;
  };
}
