import { invoke } from '$lib/bridge/native';
import { isRecord } from '$lib/bridge/events';
import { Fallback, userErrorText } from '$lib/errors/errorText';
import { FeatureFlag, featureFlags } from '$lib/stores/featureFlags';
import { deleteAttachmentUpload, type AttachmentItem } from '$lib/inbox/attachments';
import { Delay, NotchEvents, warn, type NotchPage } from '../notchPage.svelte';
import type { ActFlow } from './actFlow.svelte';
import { readContactSources, readTeamSources, type MentionSource } from './chatMentions';
import {
  chatRequestText,
  followUpBasis,
  followUpSubject,
  isBareEmailCommand,
  isEmailRequest,
  routeRequest
} from './routing';
import { ActText } from './actFlow.svelte';

/**
 * The chat input, asking the service, the answer's follow-ups and the draft reply pushed by the native side.
 */

export interface DraftSource {
  label: string;
  kind: string;
}
export interface WikiSuggestion {
  fact_key: string;
  label: string;
  value: string;
}
export interface PermissionPrompt {
  needs_accessibility: boolean;
  needs_screen_recording: boolean;
}

const FOCUS_RETRY_MS = 40;
const REFINE_DIRECTION = 'shorter and clearer';

const text = (value: unknown) => (typeof value === 'string' ? value : '');

function readSources(value: unknown): DraftSource[] {
  return (Array.isArray(value) ? value : []).flatMap((entry) =>
    isRecord(entry) && text(entry.label) !== '' ? [{ label: text(entry.label), kind: text(entry.kind) }] : []
  );
}

function readSuggestions(value: unknown): WikiSuggestion[] {
  return (Array.isArray(value) ? value : []).flatMap((entry) =>
    isRecord(entry) && text(entry.fact_key) !== ''
      ? [{ fact_key: text(entry.fact_key), label: text(entry.label) || text(entry.fact_key), value: text(entry.value) }]
      : []
  );
}

function readPrompt(value: unknown): PermissionPrompt | null {
  if (!isRecord(value)) return null;
  const prompt = { needs_accessibility: value.needs_accessibility === true, needs_screen_recording: value.needs_screen_recording === true };
  return prompt.needs_accessibility || prompt.needs_screen_recording ? prompt : null;
}

/** An ask's answer text. */
const answerContent = (value: unknown) => (isRecord(value) ? text(value.content) : typeof value === 'string' ? value : '');

export class ChatFlow {
  lastQuestion = $state('');
  team: MentionSource[] = $state([]);
  contacts: MentionSource[] = $state([]);
  /** Set by the chat card: moves the keyboard focus into its input; answers whether the input exists. */
  focusInput: (() => boolean) | null = null;

  // The draft reply card.
  draftLoading = $state(false);
  draftRefining = $state(false);
  inlineLoading = $state(false);
  draftBody = $state('');
  draftGhost = $state('');
  draftLabel = $state('');
  draftError = $state('');
  draftSources: DraftSource[] = $state([]);
  wikiSuggestions: WikiSuggestion[] = $state([]);
  draftContactId: string | null = $state(null);
  draftContactHint: string | null = $state(null);
  permissionPrompt: PermissionPrompt | null = $state(null);
  draftAttachments: AttachmentItem[] = $state([]);

  private sourcesLoaded = false;
  private focusTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly notch: NotchPage,
    private readonly act: ActFlow
  ) {}

  install(): void {
    const notch = this.notch;
    notch.handle(NotchEvents.openChat, () => this.openChat());
    notch.handle(NotchEvents.draftReply, (payload) => this.draftReplyEvent(payload));
    // Dictation has cancelled its session before it hands a request over.
    notch.hooks.planRequest = (request) => void this.act.planAction(request);
    notch.hooks.submitSpokenQuestion = (question) => void this.submitChat(true, question);
    const tearDown = notch.hooks.tearDown;
    notch.hooks.tearDown = () => {
      tearDown?.();
      if (this.focusTimer) clearTimeout(this.focusTimer);
    };
  }

  get drafting(): 'planning' | 'running' | null {
    if (this.draftLoading || this.inlineLoading) return 'planning';
    return this.draftRefining ? 'running' : null;
  }

  // ---- the chat -------------------------------------------------------------------------------------------------

  openChat(): void {
    const notch = this.notch;
    const s = notch.s;
    if (notch.pill === 'call_streaming' && featureFlags.isEnabled(FeatureFlag.signalsV1)) {
      notch.hooks.armedDuringCall?.();
      return;
    }
    notch.hotkeyArmed = false;
    notch.hotkeyInputActive = true;
    notch.workspaceOpen = false;
    notch.cancelAutoClose();
    notch.hooks.stopDictation?.(true);
    s.transcribing = false;
    s.dictationFeedback = '';
    // A card that waits for the user (the close-the-loop card, a call that could not be saved) stays beneath the
    // chat and comes back after it, so nothing of it (nor the post-call guard it holds) is left behind unseen.
    s.answer = '';
    s.actResult = '';
    s.error = '';
    notch.expanded = true;
    s.inputMode = 'chat';
    void this.loadMentionSources();
    invoke('notch_expand', { focus: true }).catch(() => {});
    this.focusWhenReady();
  }

  private focusWhenReady(): void {
    if (this.focusTimer) clearTimeout(this.focusTimer);
    this.focusTimer = null;
    if (this.notch.s.inputMode !== 'chat') return;
    if (this.focusInput?.()) return;
    this.focusTimer = setTimeout(() => this.focusWhenReady(), FOCUS_RETRY_MS);
  }

  private async loadMentionSources(): Promise<void> {
    if (this.sourcesLoaded) return;
    this.sourcesLoaded = true;
    const [contacts, team] = await Promise.all([
      invoke('crm_fetch_contacts').then(readContactSources, (error) => {
        warn('crm_fetch_contacts failed', error);
        return null;
      }),
      invoke('team_list_members').then(readTeamSources, (error) => {
        warn('team_list_members failed', error);
        return null;
      })
    ]);
    if (contacts) this.contacts = contacts;
    if (team) this.team = team;
    // A failed source is tried again at the next open.
    if (!contacts || !team) this.sourcesLoaded = false;
  }

  /** "Talk": a spoken question through dictation's ask mode. */
  talk(): void {
    const notch = this.notch;
    notch.workspaceOpen = false;
    notch.cancelAutoClose();
    notch.s.error = '';
    notch.s.dictationFeedback = '';
    notch.s.inputMode = 'voice';
    notch.expanded = true;
    notch.hooks.startAskRecording?.();
  }

  /** Sends the chat input (or a spoken question handed over by dictation). */
  async submitChat(fromVoice = false, spoken = ''): Promise<void> {
    const notch = this.notch;
    const s = notch.s;
    const request = chatRequestText(fromVoice && spoken !== '' ? spoken : notch.chatInput);
    if (request === '' || s.busy || s.actPreview !== null || s.schedulingReply !== null) return;
    const flags = {
      actAutomation: featureFlags.isEnabled(FeatureFlag.actAutomation),
      schedulingAct: featureFlags.isEnabled(FeatureFlag.schedulingAct)
    };
    if (!flags.actAutomation && isEmailRequest(request)) {
      s.inputMode = 'voice';
      invoke('notch_hotkey_input_end').catch(() => {});
      notch.showFailure(ActText.emailNotEnabled);
      return;
    }
    if (routeRequest(request, flags) === 'act') {
      s.inputMode = 'voice';
      invoke('notch_hotkey_input_end').catch(() => {});
      if (isBareEmailCommand(request)) {
        notch.chatInput = '';
        await this.act.composeEmail(null, 'general');
        return;
      }
      await this.act.planAction(request);
      return;
    }
    await this.ask(request);
  }

  private async ask(question: string): Promise<void> {
    const notch = this.notch;
    const s = notch.s;
    const account = notch.accountGeneration;
    const generation = this.act.beginRequest();
    s.inputMode = 'voice';
    invoke('notch_hotkey_input_end').catch(() => {});
    notch.requestLabel = question;
    const current = () => account === notch.accountGeneration && this.act.current(generation);
    try {
      const answer = await invoke('voro_ask', { question, history: [] });
      if (!current()) return;
      s.answer = answerContent(answer).trim() || 'Done.';
      this.lastQuestion = question;
      notch.chatInput = '';
      notch.requestLabel = '';
      s.voroState = 'capturing';
      notch.scheduleAutoClose(Delay.answerMs);
    } catch (error) {
      if (current()) notch.showFailure(userErrorText(error, Fallback.answer));
    } finally {
      this.act.endRequest(generation);
    }
  }

  /** The workspace's ask callbacks: the service's answer, without touching the pill. */
  async askForWorkspace(question: string, history: unknown[], crm: boolean): Promise<string> {
    const answer = await invoke(crm ? 'voro_ask_crm' : 'voro_ask', { question: question.trim(), history });
    return answerContent(answer);
  }

  // ---- follow-ups under an answer -------------------------------------------------------------------------------

  async draftFollowUp(): Promise<void> {
    const notch = this.notch;
    const basis = followUpBasis(this.lastQuestion, notch.s.answer);
    notch.s.error = '';
    notch.cancelAutoClose();
    notch.s.answer = '';
    notch.s.actResult = '';
    notch.requestLabel = basis ? `Follow up: ${basis}` : '';
    await this.act.composeEmail({ subject: followUpSubject(basis) }, 'general');
  }

  async scheduleFollowUp(): Promise<void> {
    const basis = followUpBasis(this.lastQuestion, this.notch.s.answer);
    await this.act.planAction(`Schedule a follow-up meeting about ${basis}`);
  }

  /** "Brief me" of the upcoming card: an ask shown in the answer card with its own question line. */
  async askShown(question: string, shownQuestion: string): Promise<void> {
    const notch = this.notch;
    const s = notch.s;
    const account = notch.accountGeneration;
    invoke('notch_expand', { focus: false }).catch(() => {});
    const generation = this.act.beginRequest();
    const current = () => account === notch.accountGeneration && this.act.current(generation);
    try {
      const answer = await invoke('voro_ask', { question, history: [] });
      if (!current()) return;
      s.answer = answerContent(answer).trim() || 'Done.';
      this.lastQuestion = shownQuestion;
      s.voroState = 'capturing';
      notch.scheduleAutoClose(Delay.answerMs);
    } catch (error) {
      if (current()) notch.showFailure(userErrorText(error, Fallback.answer));
      throw error;
    } finally {
      this.act.endRequest(generation);
    }
  }

  // ---- the draft reply ------------------------------------------------------------------------------------------

  private draftReplyEvent(payload: unknown): void {
    if (!isRecord(payload)) return;
    const notch = this.notch;
    const loading = payload.loading === true;
    if (payload.delivery === 'inline') {
      this.inlineLoading = loading;
      if (!loading) this.closeDraftCard();
      return;
    }
    notch.workspaceOpen = false;
    notch.pinned = false;
    notch.s.threadDraftOpen = true;
    this.draftLoading = loading;
    if (loading) {
      this.draftBody = '';
      this.draftGhost = '';
      this.deleteDraftAttachments();
    }
    const body = text(payload.body);
    if (body.trim() !== '') {
      this.draftGhost = body;
      this.draftBody = '';
    }
    this.draftError = text(payload.error);
    this.draftSources = readSources(payload.sources);
    this.wikiSuggestions = readSuggestions(payload.wiki_suggestions);
    this.draftContactId = text(payload.contact_id) || null;
    const hint = text(payload.contact_hint).trim();
    this.draftContactHint = hint || null;
    this.permissionPrompt = readPrompt(payload.permission_prompt);
    this.draftLabel = hint ? `Reply to ${hint}` : '';
    if (loading) {
      notch.cancelAutoClose();
      notch.expanded = true;
    }
  }

  private closeDraftCard(): void {
    this.notch.s.threadDraftOpen = false;
    this.draftLoading = false;
    this.draftRefining = false;
    this.draftBody = '';
    this.draftGhost = '';
    this.draftLabel = '';
    this.draftError = '';
    this.draftSources = [];
    this.wikiSuggestions = [];
    this.draftContactId = null;
    this.draftContactHint = null;
    this.permissionPrompt = null;
  }

  private deleteDraftAttachments(): void {
    const uploaded = this.draftAttachments;
    this.draftAttachments = [];
    for (const item of uploaded) void deleteAttachmentUpload(item).catch(() => {});
  }

  dismissDraft(): void {
    this.closeDraftCard();
    this.deleteDraftAttachments();
    this.notch.scheduleAutoClose(0);
  }

  async copyDraft(): Promise<void> {
    if (this.draftBody.trim() === '') return;
    await navigator.clipboard.writeText(this.draftBody).catch((error) => warn('draft copy failed', error));
  }

  async refineDraft(): Promise<void> {
    const partialDraft = (this.draftBody || this.draftGhost).trim();
    this.draftRefining = true;
    this.draftError = '';
    try {
      const answer = await invoke('voro_draft_reply', { partialDraft, direction: REFINE_DIRECTION, forceNotch: true });
      if (isRecord(answer)) {
        this.draftBody = text(answer.body);
        this.draftGhost = '';
        if (text(answer.error) !== '') this.draftError = text(answer.error);
      }
    } catch (error) {
      this.draftError = userErrorText(error, 'Could not refine the draft — try again.');
    } finally {
      this.draftRefining = false;
      this.draftLoading = false;
    }
  }

  /** Saves one suggested fact to the contact's profile; a failure leaves it offered. */
  async saveWikiFact(suggestion: WikiSuggestion): Promise<void> {
    if (!this.draftContactId) return;
    try {
      await invoke('memory_save_wiki_fact', {
        contactId: this.draftContactId,
        factKey: suggestion.fact_key,
        value: suggestion.value,
        provenance: null
      });
      this.wikiSuggestions = this.wikiSuggestions.filter((entry) => entry.fact_key !== suggestion.fact_key);
    } catch (error) {
      this.draftError = userErrorText(error, 'Could not save to the profile — try again.');
      throw error;
    }
  }

  async openAccessibilitySettings(): Promise<void> {
    await invoke('open_accessibility_settings').catch(() => {});
  }

  async openScreenRecording(): Promise<void> {
    const granted = await invoke('request_screen_recording_access').catch(() => false);
    if (granted !== true) await invoke('open_screen_recording_settings').catch(() => {});
  }
}
