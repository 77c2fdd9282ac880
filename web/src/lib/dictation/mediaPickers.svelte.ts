import { invoke } from '$lib/bridge/native';
import { isRecord, textOrNull } from '$lib/bridge/events';
import { openUrl } from '$lib/bridge/window';
import { errorMessageOf } from '$lib/errors/errorText';
import { asList, crmRequest, pathId } from '$lib/workspace/crm';
import { warn, type NotchPage } from '$lib/notch/notchPage.svelte';
import { bytesToBase64 } from '$lib/audio/pcm';
import type { AudioClip } from '$lib/audio/wavClip';
import { recordDictation } from './metrics';
import { spokenChoice, type DriveKind, type EmojiChoice, type MediaKind, type MediaRequest } from './mediaRequests';

/**
 * The pickers a dictation can open instead of pasting words (GIF or sticker, emoji, Drive file) and the voice-note
 * prompt. At most one is open; a choice is delivered into the field of the recording that opened it, through that
 * recording's dictation session, by click, key or a second spoken recording.
 */

export interface GifResult {
  id: string;
  title: string;
  alt_text: string;
  preview_url: string;
  content_url: string;
  source_url: string;
  width: number | null;
  height: number | null;
  kind: string;
  favorite_id: string | null;
  /** A preview-only result: shown, never delivered. */
  mock: boolean;
}

export interface GifPicker {
  kind: MediaKind;
  query: string;
  leadingText: string;
  results: GifResult[];
  selectedIndex: number;
  loading: boolean;
  delivering: boolean;
  error: string;
  attribution: string;
}

export interface EmojiPicker {
  query: string;
  leadingText: string;
  choices: EmojiChoice[];
  selectedIndex: number;
  delivering: boolean;
  error: string;
}

export interface DriveFile {
  id: string;
  name: string;
  kind: string;
  folder_path: string;
  modified_at: string | null;
  shared: boolean;
  web_view_link: string | null;
}

export interface DrivePicker {
  query: string;
  messageText: string;
  results: DriveFile[];
  selectedIndex: number;
  loading: boolean;
  delivering: boolean;
  sharing: boolean;
  pendingShare: DriveFile | null;
  error: string;
}

/** What the pickers need of the dictation that opened them. */
export interface PickerHost {
  /** The dictation session of the recording that opened the picker, or null. */
  sessionId(): string | null;
  /** A delivery used the session up. */
  sessionDone(): void;
  cancelSession(): void;
  /** A delivery left its text on the clipboard: the pill says so (or walks through Accessibility). */
  clipboardFeedback(reason: unknown, pasteKey: unknown): void;
  showFeedback(code: string): void;
}

export interface PickerOrigin {
  teamId: string | null;
  elapsedMs: number;
}

export const GIPHY_ATTRIBUTION = 'Powered by GIPHY';
const MAX_CHOICES = 3;
const CLOSE_AFTER_DELIVERY_MS = 400;
/** The Drive web application's own search, for files the three choices missed. */
const DRIVE_WEB_SEARCH = 'https://drive.google.com/drive/search?q=';

export const PickerText = {
  gifFailed: 'Could not load GIFs right now.',
  gifAwaitingApproval: 'GIPHY search needs written proxy approval before it can be enabled.',
  gifNotConfigured: 'Add GIPHY_API_KEY to the Voro service to load live results.',
  favoriteFailed: 'Could not update this favorite.',
  previewOnly: 'Preview only — live GIPHY search is not enabled yet.',
  mediaFailed: 'Could not insert this media.',
  emojiFailed: 'Could not insert this emoji.',
  driveSearchFailed: 'Could not search your Drive.',
  shareFailed: 'Could not change sharing for this file.',
  noLink: 'That file has no shareable link yet. Open it in Drive once, then try again.',
  fileFailed: 'Could not add this file.',
  sayShare: 'Say share, insert anyway, or cancel.',
  sayGif: 'Say one, two, three, GIF, sticker, or cancel.',
  sayNumber: 'Say one, two, three, or cancel.'
} as const;

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const size = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : null);

function readGifResult(value: unknown): GifResult | null {
  if (!isRecord(value) || !textOrNull(value.id)) return null;
  return {
    id: text(value.id),
    title: text(value.title),
    alt_text: text(value.alt_text),
    preview_url: text(value.preview_url),
    content_url: text(value.content_url),
    source_url: text(value.source_url),
    width: size(value.width),
    height: size(value.height),
    kind: text(value.kind) || 'gif',
    favorite_id: textOrNull(value.favorite_id),
    mock: value.mock === true
  };
}

/** A stored favourite shown as a result: the provider's id is the result's, the favourite's own id its `favorite_id`. */
function favoriteAsResult(value: unknown): GifResult | null {
  if (!isRecord(value) || !textOrNull(value.id)) return null;
  return readGifResult({ ...value, id: value.provider_id, favorite_id: value.id, mock: false });
}

function readDriveFile(value: unknown): DriveFile | null {
  if (!isRecord(value) || !textOrNull(value.id)) return null;
  return {
    id: text(value.id),
    name: text(value.name),
    kind: text(value.kind) || 'any',
    folder_path: text(value.folder_path),
    modified_at: textOrNull(value.modified_at),
    shared: value.shared !== false,
    web_view_link: textOrNull(value.web_view_link)
  };
}

/** The search failure as the picker words it. */
export function gifFailureText(error: unknown): string {
  const message = errorMessageOf(error);
  if (message.includes('awaiting provider approval')) return PickerText.gifAwaitingApproval;
  if (message.includes('not configured')) return PickerText.gifNotConfigured;
  return message || PickerText.gifFailed;
}

function attributionLine(favorites: number, remote: string | null): string {
  if (favorites > 0) return `${favorites}${favorites === 1 ? ' favorite' : ' favorites'} · ${remote || 'Yours'}`;
  return remote || 'Your favorites';
}

/** The text a Drive file is delivered as: the message, an empty line, then "name: link". */
export function driveDeliveryText(messageText: string, file: DriveFile, link: string): string {
  const line = `${file.name}: ${link}`;
  return messageText.trim() === '' ? line : `${messageText}\n\n${line}`;
}

export class MediaPickers {
  gif: GifPicker | null = $state(null);
  emoji: EmojiPicker | null = $state(null);
  drive: DrivePicker | null = $state(null);
  voiceNotePrompt = $state(false);

  private origin: PickerOrigin = { teamId: null, elapsedMs: 0 };
  private gifSequence = 0;
  private driveSequence = 0;

  constructor(
    private readonly notch: NotchPage,
    private readonly host: PickerHost,
    private readonly driveSearchUrl: string = DRIVE_WEB_SEARCH
  ) {}

  get anyPicker(): boolean {
    return this.gif !== null || this.emoji !== null || this.drive !== null;
  }

  get open(): boolean {
    return this.anyPicker || this.voiceNotePrompt;
  }

  private sync(): void {
    this.notch.s.mediaPickerOpen = this.open;
  }

  /** Opens what a dictation asked for; the recording's session stays for the choice. */
  show(request: MediaRequest, origin: PickerOrigin): void {
    this.clear();
    this.origin = origin;
    if (request.kind === 'voice_note') this.voiceNotePrompt = true;
    else if (request.kind === 'emoji') {
      this.emoji = { query: request.query, leadingText: request.leadingText, choices: request.choices, selectedIndex: 0, delivering: false, error: '' };
    } else if (request.kind === 'gif') {
      this.gif = {
        kind: request.media,
        query: request.query,
        leadingText: request.leadingText,
        results: [],
        selectedIndex: 0,
        loading: true,
        delivering: false,
        error: '',
        attribution: GIPHY_ATTRIBUTION
      };
      void this.searchMedia(request.media);
    } else {
      this.drive = {
        query: request.query,
        messageText: request.messageText,
        results: [],
        selectedIndex: 0,
        loading: true,
        delivering: false,
        sharing: false,
        pendingShare: null,
        error: ''
      };
      void this.searchDrive(request.driveKind);
    }
    this.sync();
  }

  // ---- searches -----------------------------------------------------------------------------------------------

  /** A new GIF or sticker search; the answers of an older one are dropped. */
  async searchMedia(kind: MediaKind): Promise<void> {
    const picker = this.gif;
    if (!picker) return;
    const sequence = ++this.gifSequence;
    Object.assign(picker, { kind, loading: true, results: [], error: '', selectedIndex: 0, attribution: GIPHY_ATTRIBUTION });
    const query = picker.query;
    const favoritesOnly = /^my /iu.test(query);
    const filter = (favoritesOnly ? query.slice(3) : query).trim().toLowerCase();
    const remoteQuery = favoritesOnly ? query.slice(3).trim() || query : query;
    const searchRemote = () => crmRequest('POST', '/v1/dictation/media/search', { query: remoteQuery, kind });
    const remote = favoritesOnly ? null : settle(searchRemote());
    const favorites = (await this.readFavorites())
      .filter((favorite) => favorite.kind === kind && `${favorite.title} ${favorite.alt_text} ${favorite.query}`.toLowerCase().includes(filter))
      .map((favorite) => favorite.result);
    const answer = remote ?? (favorites.length < MAX_CHOICES ? settle(searchRemote()) : null);
    const outcome = answer ? await answer : null;
    if (sequence !== this.gifSequence || this.gif !== picker) return;
    picker.loading = false;
    if (outcome && !outcome.ok && (!favoritesOnly || favorites.length === 0)) {
      picker.error = gifFailureText(outcome.error);
      return;
    }
    const found = outcome?.ok && isRecord(outcome.value) ? outcome.value : null;
    const known = new Set(favorites.map((result) => result.id));
    const remoteResults = asList(found?.results)
      .map(readGifResult)
      .filter((result): result is GifResult => result !== null && !known.has(result.id));
    picker.results = [...favorites, ...remoteResults].slice(0, MAX_CHOICES);
    const answeredKind = textOrNull(found?.kind);
    if (answeredKind === 'gif' || answeredKind === 'sticker') picker.kind = answeredKind;
    const remoteAttribution = textOrNull(found?.attribution);
    picker.attribution = attributionLine(favorites.length, remoteAttribution);
  }

  /** The stored favourites; an answer that is not a list counts as none, and so does a failure. */
  private async readFavorites(): Promise<{ kind: string; title: string; alt_text: string; query: string; result: GifResult }[]> {
    try {
      const answer = await crmRequest('GET', '/v1/dictation/media/favorites');
      return asList(isRecord(answer) ? answer.favorites : null).flatMap((value) => {
        const result = favoriteAsResult(value);
        if (!result || !isRecord(value)) return [];
        return [{ kind: result.kind, title: result.title, alt_text: result.alt_text, query: text(value.query), result }];
      });
    } catch {
      return [];
    }
  }

  private async searchDrive(kind: DriveKind): Promise<void> {
    const picker = this.drive;
    if (!picker) return;
    const sequence = ++this.driveSequence;
    try {
      const answer = await crmRequest('POST', '/v1/drive/search', { query: picker.query, kind, limit: MAX_CHOICES });
      if (sequence !== this.driveSequence || this.drive !== picker) return;
      picker.results = asList(isRecord(answer) ? answer.results : null)
        .map(readDriveFile)
        .filter((file): file is DriveFile => file !== null)
        .slice(0, MAX_CHOICES);
    } catch {
      if (sequence !== this.driveSequence || this.drive !== picker) return;
      picker.error = PickerText.driveSearchFailed;
    }
    picker.loading = false;
  }

  // ---- favourites ---------------------------------------------------------------------------------------------

  async toggleFavorite(index: number): Promise<void> {
    const picker = this.gif;
    const result = picker?.results[index];
    if (!picker || !result || result.mock) return;
    try {
      if (result.favorite_id) {
        await crmRequest('DELETE', `/v1/dictation/media/favorites/${pathId(result.favorite_id)}`);
        result.favorite_id = null;
        return;
      }
      const answer = await crmRequest('PUT', '/v1/dictation/media/favorites', {
        provider_id: result.id,
        query: picker.query,
        title: result.title,
        alt_text: result.alt_text,
        preview_url: result.preview_url,
        content_url: result.content_url,
        source_url: result.source_url,
        width: result.width,
        height: result.height,
        kind: result.kind
      });
      result.favorite_id = isRecord(answer) ? textOrNull(answer.id) : null;
    } catch {
      picker.error = PickerText.favoriteFailed;
    }
  }

  // ---- choosing -----------------------------------------------------------------------------------------------

  /** A number chosen by click, key or voice goes to the open picker: emoji, else Drive, else GIF. */
  choose(index: number): Promise<void> {
    if (this.emoji) return this.chooseEmoji(index);
    if (this.drive) return this.chooseDrive(index);
    return this.chooseGif(index);
  }

  async chooseGif(index: number): Promise<void> {
    const picker = this.gif;
    const result = picker?.results[index];
    if (!picker || !result || picker.delivering) return;
    if (result.mock) {
      picker.error = PickerText.previewOnly;
      return;
    }
    picker.selectedIndex = index;
    await this.deliver(picker, 'voro_dictation_deliver_media', PickerText.mediaFailed, picker.leadingText, (sessionId) => ({
      sessionId,
      leadingText: picker.leadingText,
      contentUrl: result.content_url,
      sourceUrl: result.source_url,
      altText: result.alt_text || result.title
    }));
  }

  async chooseEmoji(index: number): Promise<void> {
    const picker = this.emoji;
    const choice = picker?.choices[index];
    if (!picker || !choice || picker.delivering) return;
    picker.selectedIndex = index;
    const leading = picker.leadingText.trim();
    const delivered = leading === '' ? choice.emoji : `${leading} ${choice.emoji}`;
    await this.deliver(picker, 'voro_dictation_deliver_picker_text', PickerText.emojiFailed, delivered, (sessionId) => ({ sessionId, text: delivered }));
  }

  /** An unshared file waits for the share decision; a shared one is delivered at once. */
  async chooseDrive(index: number): Promise<void> {
    const picker = this.drive;
    const file = picker?.results[index];
    if (!picker || !file || picker.delivering || picker.sharing || picker.pendingShare) return;
    picker.selectedIndex = index;
    if (!file.shared) {
      picker.error = '';
      picker.pendingShare = file;
      return;
    }
    await this.deliverFile(picker, file);
  }

  /** "Share & insert": anyone with the link may view the file, then it is delivered. */
  async shareAndInsert(): Promise<void> {
    const picker = this.drive;
    const file = picker?.pendingShare;
    if (!picker || !file || picker.sharing || picker.delivering) return;
    picker.sharing = true;
    picker.error = '';
    try {
      await crmRequest('POST', '/v1/drive/share', { drive_file_row_id: file.id, audience: 'anyone_with_link' });
    } catch {
      picker.sharing = false;
      picker.error = PickerText.shareFailed;
      return;
    }
    picker.sharing = false;
    file.shared = true;
    picker.pendingShare = null;
    await this.deliverFile(picker, file);
  }

  async insertAnyway(): Promise<void> {
    const picker = this.drive;
    const file = picker?.pendingShare;
    if (!picker || !file || picker.sharing || picker.delivering) return;
    picker.pendingShare = null;
    await this.deliverFile(picker, file);
  }

  private async deliverFile(picker: DrivePicker, file: DriveFile): Promise<void> {
    const link = (file.web_view_link ?? '').trim();
    if (link === '') {
      picker.error = PickerText.noLink;
      return;
    }
    const delivered = driveDeliveryText(picker.messageText, file, link);
    await this.deliver(picker, 'voro_dictation_deliver_picker_text', PickerText.fileFailed, delivered, (sessionId) => ({ sessionId, text: delivered }));
  }

  /** "None of these — search Drive": the Drive web application searches for the query instead. */
  searchDriveWeb(): void {
    const query = this.drive?.query;
    if (query === undefined) return;
    this.close();
    openUrl(this.driveSearchUrl + encodeURIComponent(query)).catch((error) => warn('could not open Drive search', error));
  }

  private async deliver(
    picker: { delivering: boolean; error: string },
    command: string,
    failure: string,
    metricsText: string,
    args: (sessionId: string) => Record<string, unknown>
  ): Promise<void> {
    const sessionId = this.host.sessionId();
    if (!sessionId) {
      picker.error = failure;
      return;
    }
    picker.delivering = true;
    picker.error = '';
    let answer: unknown;
    try {
      answer = await invoke(command, args(sessionId));
    } catch (error) {
      warn(`${command} failed`, error);
      picker.delivering = false;
      picker.error = failure;
      return;
    }
    picker.delivering = false;
    this.delivered(answer, metricsText, null);
  }

  /** A recording made while the voice-note prompt was open goes into the field as an attachment with its transcript. */
  async deliverVoiceNote(sessionId: string, clip: AudioClip, transcript: string, teamId: string | null, elapsedMs: number): Promise<void> {
    const audioBase64 = bytesToBase64(new Uint8Array(await clip.blob.arrayBuffer()));
    const answer = await invoke('voro_dictation_deliver_voice_note', { sessionId, audioBase64, contentType: clip.type || 'audio/webm', transcript });
    this.origin = { teamId, elapsedMs };
    this.delivered(answer, transcript, 'voice_note');
  }

  private delivered(answer: unknown, metricsText: string, feedback: string | null): void {
    this.host.sessionDone();
    recordDictation(this.origin.teamId, metricsText, this.origin.elapsedMs);
    this.forget();
    if (isRecord(answer) && answer.delivery === 'clipboard') this.host.clipboardFeedback(answer.reason, answer.pasteKey);
    else if (feedback) this.host.showFeedback(feedback);
    else this.notch.scheduleAutoClose(CLOSE_AFTER_DELIVERY_MS);
  }

  // ---- spoken choices and keys --------------------------------------------------------------------------------

  /** A recording made while a picker was open: a number, a search switch, the share answer, or cancel. */
  async spoken(transcript: string): Promise<void> {
    const drive = this.drive;
    const pending = drive?.pendingShare != null;
    const choice = spokenChoice(transcript, pending);
    const picker = this.emoji ?? drive ?? this.gif;
    if (!picker) return;
    switch (choice.kind) {
      case 'share':
        return this.shareAndInsert();
      case 'insert_anyway':
        return this.insertAnyway();
      case 'close':
        return this.close();
      case 'number':
        return this.choose(choice.index);
      case 'search':
        if (this.gif && !this.emoji && !drive) return this.searchMedia(choice.media);
        break;
    }
    picker.error = pending ? PickerText.sayShare : this.gif && picker === this.gif ? PickerText.sayGif : PickerText.sayNumber;
  }

  /** Keys while a picker or the prompt is open and nothing is being recorded; answers whether the key was used. */
  key(event: KeyboardEvent): boolean {
    if (event.key === 'Escape') {
      this.close();
      return true;
    }
    const picker = this.emoji ?? this.drive ?? this.gif;
    if (!picker) return false;
    const drive = this.drive;
    const pending = drive?.pendingShare != null;
    const count = 'choices' in picker ? picker.choices.length : picker.results.length;
    const busy = picker.delivering || (drive?.sharing ?? false) || pending;
    if ((event.key === 'ArrowLeft' || event.key === 'ArrowRight') && count > 0) {
      if (!busy) picker.selectedIndex = (picker.selectedIndex + (event.key === 'ArrowRight' ? 1 : count - 1)) % count;
      return true;
    }
    if (event.key === 'Enter') {
      void (pending ? this.shareAndInsert() : this.choose(picker.selectedIndex));
      return true;
    }
    if (/^[1-3]$/u.test(event.key) && !pending) {
      void this.choose(Number(event.key) - 1);
      return true;
    }
    return false;
  }

  private clear(): void {
    this.gifSequence += 1;
    this.driveSequence += 1;
    this.gif = null;
    this.emoji = null;
    this.drive = null;
    this.voiceNotePrompt = false;
  }

  /** Closes everything without touching the session or the pill. */
  forget(): void {
    this.clear();
    this.sync();
  }

  /** Escape, the close buttons, "cancel": everything closes, the session is cancelled and the pill closes at once. */
  close(): void {
    if (!this.open) return;
    this.forget();
    this.host.cancelSession();
    this.notch.scheduleAutoClose(0);
  }
}

type Settled = { ok: true; value: unknown } | { ok: false; error: unknown };
const settle = (promise: Promise<unknown>): Promise<Settled> =>
  promise.then(
    (value) => ({ ok: true as const, value }),
    (error) => ({ ok: false as const, error })
  );
